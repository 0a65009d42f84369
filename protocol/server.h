// The server's dispatch: the actions of the state machine's serve and generic states
// (10 and 17..49), which decide what a client may ask, check permissions, logins and
// paths, and hand the work to the answers of srvreply.h and the GET of requests.h.
//
// Every permission check goes through en_ok (core/permit.h); host commands, deletion and
// EXIT also need a completed login on a connection accepted by our own listener.
#pragma once

// The service login REMOTE LOGIN and LOGOUT run in the service daemon, registered by
// start-up (srv_loginregister).  Until then a login always fails and a logout does nothing.
struct srv_loginops {
    int (*login)(const char *user, const char *pass);   // > 0 logged in
    void (*logout)();   // ends the service session and the program
};
extern srv_loginops srvloginops;
void srv_loginregister(const srv_loginops &ops);

// Carries out one server action: Q_MORE to go on, or quarl's result.
int srvaction(int action);

// An acknowledgement carrying text encoded for the packet: 0, or -1 when it does not fit.
int ackstr(const char *text);
// The system-log record of an accepted command (service daemon, level above 3).
void srvlog(const char *name, const char *text);
