// What SET, SHOW and HELP ask of the FTP client: its SET FTP parameters, SHOW FTP, its
// help texts and the few facts about the session the reports print.  The client fills the
// table at start-up (ftpset_register); until then every member answers as if there were
// no FTP client: nothing to set or show, no connection, no server type.
#pragma once

struct ftpset_ops {
    int (*set)(int cx, int remote);   // the SET dispatcher's row of SET FTP
    int (*show)(int brief);           // SHOW FTP; with brief the connection lines only
    int (*help)();                    // HELP FTP [subcommand]
    int (*sethelp)();                 // HELP SET FTP [parameter]
    int (*connected)();               // 1 an FTP control connection is open
    const char *(*srvtype)();         // the server's system type from SYST, "" none
    const char *(*version)();         // the client's version text (SHOW VERSIONS)
};
extern ftpset_ops ftpsetops;
void ftpset_register(const ftpset_ops &ops);
