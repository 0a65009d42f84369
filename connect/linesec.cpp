// The security steps of the network line openers, empty until start-up fills them.
#include "connect/linesec.h"

// Each member starts as a captureless lambda, so the line openers can call through linesec without
// testing for null before start-up replaces the table.
line_secops linesec = {
    .krb5 = [] { return 0; },
    .krb4 = [] { return 0; },
    .krb5tgt = [] { return 0; },
    .tls = [] { return 0; },
    .tlslib = [] { return 0; },
    .tlsdebug = [] { return 0; },
    .tlsonly = [] { return 0; },
    .settlsonly = [] {},
    .authinit = [](const char *, const char *, const char *, int) { return 0; },
    .tlslater = [](bool) {},
    .tlsnoctx = [] {},
    .tlsinit = [](int) { return 0; },
    .tlsout = [](int) { return -1; },
    .tlsin = [](int) { return -1; },
    .u2uclient = [] { return -1; },
    .u2userver = [] { return -1; },
    .krlogin = [](const char *, int, const char *, const char *, const char *, sockaddr_storage *,
                  sockaddr_storage *, int, int) { return -1; },
    .tlsclose = [] {},
    .krbclose = [] {},
    .crypttable = [](int *n) -> const keyword_entry * {
        *n = 0;
        return nullptr;
    },
    .httpinit = [](const char *) { return 0; },
    .httpclient = [](int, const char *) { return -1; },
    .httptls = []() -> ssl_st * { return nullptr; },
    .httpend = [] {},
};

// The whole struct is copied: a member that ops leaves null becomes null here too and does not
// keep its default.
void linesec_register(const line_secops &ops) { linesec = ops; }
