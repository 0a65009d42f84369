// SHOW VERSIONS and SHOW FEATURES (commands/show/showver.cpp).
#pragma once

void shover();               // SHOW VERSIONS
// SHOW FEATURES: 1 in service mode (only the version line), else 0, also when stopped.
int shofea();
void initoptlist();          // builds the sorted build-option list once
