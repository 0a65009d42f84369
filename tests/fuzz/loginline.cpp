// The login dialogue's line reader on a byte stream from the client: names, addresses,
// Telnet IAC bytes, line ends of every kind, control characters, an early end.  It reads
// lines until the stream ends; every answer is a terminated text of at most its buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/globals.h"
#include "core/ttline.h"
#include "app/ztvlogin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    if (size > 8192) return 0;
    // An Esc makes the lexer wait for the rest of a key sequence; as a plain byte it only
    // slows the search.
    std::string bytes(reinterpret_cast<const char *>(data), size);
    for (char &c : bytes)
        if (c == 27) c = 28;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) < 0) return 0;
    inserver = 1;
    sstelnet = 1;
    local = 0;
    ttyfd = sv[0];
    fcntl(sv[1], F_SETFL, O_NONBLOCK);
    if (write(sv[1], bytes.data(), bytes.size()) < 0) {}
    shutdown(sv[1], SHUT_WR);
    char buf[64];
    for (int i = 0; i < 200; i++) {
        std::memset(buf, 'x', sizeof buf);
        int rc = loginline(i % 2 ? "Enter e-mail address as Password: " : "Username: ", i % 2, buf, sizeof buf);
        if (std::memchr(buf, '\0', sizeof buf) == nullptr) std::abort();
        char sink[65536];
        while (read(sv[1], sink, sizeof sink) > 0) {}
        if (rc != 0) break;
    }
    ttyfd = -1;
    close(sv[0]);
    close(sv[1]);
    return 0;
}
