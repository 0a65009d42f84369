// SHOW AUTHENTICATION: the authentication settings, a section per method.
#pragma once

// type 0: the sections auth_type_user's first entry selects (all when automatic).  1 shown
// to the end, 0 when stopped at a pause or refused.
int sho_auth(int type);
int shoauthrow();   // the SHOW table's row: runs sho_auth(0) and sets success from it
