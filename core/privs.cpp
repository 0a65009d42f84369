// The set-user-ID and set-group-ID bracket.  Privileges are off (effective
// ids = real ids) except between priv_on() and priv_off(); priv_can() gives
// them up for good, which every child does before it runs anything.
// A privileged id is -1 when the program was not installed set-uid (set-gid)
// to an id other than the real one.
#include "core/console.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

static int realuid = -1, realgid = -1, privuid = -1, privgid = -1;

int priv_ini() {
    realuid = static_cast<int>(getuid());
    realgid = static_cast<int>(getgid());
    privuid = static_cast<int>(geteuid());
    privgid = static_cast<int>(getegid());
    if (privuid == realuid) privuid = -1;
    if (privgid == realgid) privgid = -1;
    bool suidroot = privuid == 0 && realuid != 0;
    int r = priv_off();
    if (realuid == 0) privuid = -1;
    return r | (suidroot ? 4 : 0);
}

int priv_on() {
    if (privgid != -1 && setegid(static_cast<gid_t>(privgid)) < 0) return 2;
    if (privuid != -1 && seteuid(static_cast<uid_t>(privuid)) < 0) {
        if (privgid != -1) setegid(static_cast<gid_t>(realgid));
        return 1;
    }
    return 0;
}

int priv_off() {
    int r = 0;
    if (privuid != -1 && seteuid(static_cast<uid_t>(realuid)) < 0) r |= 1;
    if (privgid != -1 && setegid(static_cast<gid_t>(realgid)) < 0) r |= 2;
    return r;
}

int priv_can() {
    // Before priv_ini() ran (a child of a test, say) the process ids are the real ones.
    uid_t ru = realuid == -1 ? getuid() : static_cast<uid_t>(realuid);
    gid_t rg = realgid == -1 ? getgid() : static_cast<gid_t>(realgid);
    int r = 0;
    // Groups first: once the user ids are gone the group ids could not change.
    if (setresgid(rg, rg, rg) < 0) r |= 2;
    if (setresuid(ru, ru, ru) < 0) r |= 1;
    uid_t a, b, c;
    gid_t x, y, z;
    if (getresuid(&a, &b, &c) < 0 || a != ru || b != ru || c != ru) r |= 1;
    if (getresgid(&x, &y, &z) < 0 || x != rg || y != rg || z != rg) r |= 2;
    // An unprivileged process must not be able to take the ids back.
    if (ru != 0) {
        if (privuid != -1 && privuid != static_cast<int>(ru) &&
            seteuid(static_cast<uid_t>(privuid)) == 0) {
            seteuid(ru);
            r |= 1;
        }
        if (privgid != -1 && privgid != static_cast<int>(rg) &&
            setegid(static_cast<gid_t>(privgid)) == 0) {
            setegid(rg);
            r |= 2;
        }
    }
    return r;
}

int priv_chk() {
    int r = 0;
    int off = priv_off();
    if (off & 1 || (privuid != -1 && (static_cast<int>(getuid()) == privuid ||
                                       static_cast<int>(geteuid()) == privuid)))
        r |= priv_can() & 1;
    if (off & 2 || (privgid != -1 && (static_cast<int>(getgid()) == privgid ||
                                       static_cast<int>(getegid()) == privgid)))
        r |= priv_can() & 2;
    return r;
}

int priv_opn(const char *path, int flags) {
    priv_on();
    int fd = open(path, flags, 0600);
    int e = errno;
    priv_off();
    errno = e;
    return fd;
}

int real_uid() { return realuid; }
