// The HTTP benchmark's server: nginx as the tests start it (tests/support/httpservers),
// serving and storing under ROOT, with TLS by CERT and KEY.  Prints "PORT TLS-PORT" and
// runs until its standard input ends.
//
//   bench_httpserve ROOT CERT KEY
#include "app/register.h"
#include "httpservers.h"

#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char **argv) {
    vxregister();   // the floors' wiring, as the program's start-up does it
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ROOT CERT KEY\n", argv[0]);
        return 2;
    }
    httpsrv::Nginx srv;
    httpsrv::NginxOptions o;
    o.root = argv[1];
    o.cert = argv[2];
    o.key = argv[3];
    std::string why;
    if (!srv.start(why, o)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    std::printf("%d %d\n", srv.port, srv.tls_port);
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    return 0;
}
