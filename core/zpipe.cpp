// Command pipes on file channels, shell commands, replacing the program, ending the parent.
//
// Every child gives up privileges for good (priv_can) and gets back the signal dispositions
// saved at start-up (restorsigs) before it runs anything. A pipe child whose exec fails
// exits 127, so that closing the pipe reports the failure. At most one input command pipe
// exists at a time (its child is `pid`); output pipes keep their child per channel.
// Each wait records the child's status in pexitstat.
#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "core/zfile.h"

static pid_t outpid[ZNCHANNELS];   // child of each output command pipe

constexpr int EXEC_FAILED = 127;

// The user's shell: SHELL, else the login shell of the real user, else /bin/sh.
static std::string usershell() {
    const char *s = std::getenv("SHELL");
    if (s && *s) return s;
    struct passwd *p = getpwuid(getuid());
    if (p && p->pw_shell && *p->pw_shell) return p->pw_shell;
    return "/bin/sh";
}

static const char *lastcomp(const std::string &path) {
    const char *s = path.c_str();
    const char *p = std::strrchr(s, '/');
    return p ? p + 1 : s;
}

// Waits for one child. An interrupt does not end the wait: the child shares the keyboard's
// process group or has been killed, so it is on its way out; the flag stays set for the
// guard. -1 when the child could not be waited for.
static int waitchild(pid_t child, int *status) {
    for (;;) {
        pid_t w = waitpid(child, status, 0);
        if (w == child) return 0;
        if (w < 0 && errno == EINTR) continue;
        return -1;
    }
}

static int exitcode(int st) {
    return WIFEXITED(st) ? WEXITSTATUS(st) : st;
}

// In a fresh child: no privileges, saved signals back. Ends the child on failure.
static void childsetup(int failstatus) {
    if (priv_can()) _exit(failstatus);
    restorsigs();
}

// A pipe and a child; -1 (nothing left open) when either cannot be had. Both ends are
// closed on exec, so no later child inherits them and holds the pipe open.
static pid_t forkpipe(int pfd[2]) {
    if (pipe2(pfd, O_CLOEXEC) < 0) return -1;
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        close(pfd[0]);
        close(pfd[1]);
    }
    return child;
}

static int inpipe(int n, const char *cmd) {
    std::string shell = usershell();
    int pfd[2];
    pid_t child = forkpipe(pfd);
    if (child < 0) return 0;
    if (child == 0) {
        childsetup(1);
        int nul = open("/dev/null", O_RDONLY);
        if (nul < 0 || dup2(nul, 0) < 0 || dup2(pfd[1], 1) < 0 || dup2(pfd[1], 2) < 0)
            _exit(1);
        execl(shell.c_str(), lastcomp(shell), "-c", cmd, static_cast<char *>(nullptr));
        _exit(EXEC_FAILED);
    }
    close(pfd[1]);
    FILE *f = fdopen(pfd[0], "r");
    if (!f) {
        close(pfd[0]);
        kill(child, SIGKILL);
        int st;
        waitchild(child, &st);
        return 0;
    }
    pid = child;
    ispipe[n] = 1;
    fp[n] = f;
    fp[ZSYSFN] = f;
    if (n == ZINFILE && kactive) {
        // So that zinfill can report "no data yet" and the protocol keep the line alive.
        int fl = fcntl(pfd[0], F_GETFL, 0);
        if (fl >= 0) fcntl(pfd[0], F_SETFL, fl | O_NONBLOCK);
    }
    fullname[0] = '\0';
    zincnt = 0;
    zinptr = zinbuffer;
    return 1;
}

static int outpipe(int n, const char *cmd) {
    vxstrncpy(fullname, "(pipe)", sizeof fullname);
    int pfd[2];
    pid_t child = forkpipe(pfd);
    if (child < 0) return 0;
    if (child == 0) {
        childsetup(1);
        if (dup2(pfd[0], 0) < 0) _exit(1);
        execl("/bin/sh", "sh", "-c", cmd, static_cast<char *>(nullptr));
        _exit(EXEC_FAILED);
    }
    close(pfd[0]);
    FILE *f = fdopen(pfd[1], "w");
    if (!f) {
        close(pfd[1]);
        int st;
        waitchild(child, &st);
        return 0;
    }
    outpid[n] = child;
    fp[n] = f;
    ispipe[n] = 1;
    zoutcnt = 0;
    zoutptr = zoutbuffer;
    return 1;
}

int zxcmd(int n, const char *cmd) {
    if (nopush) {
        dodebug(DEB_TEXT, "zxcmd: shell access disabled", cmd);
        return -1;
    }
    if (n < 0 || n >= ZNCHANNELS) {
        dodebug(DEB_NUM, "zxcmd: channel out of range", nullptr, n);
        return -1;
    }
    if (n == ZCONSOLE || n == ZSTDCHAN || !cmd) return 0;
    bool input = n == ZINFILE || n == ZREADFILE;
    // A second stream on a busy channel, or a second input pipe, would be lost unclosed.
    if (fp[n] || (input && pid)) {
        dodebug(DEB_NUM, "zxcmd: channel busy", nullptr, n);
        return 0;
    }
    dodebug(DEB_TEXTNUM, "zxcmd", cmd, n);
    return input ? inpipe(n, cmd) : outpipe(n, cmd);
}

int zclosf(int n) {
    if (n < 0 || n >= ZNCHANNELS || !fp[n]) return -1;
    int rc = 1;
    if (n == ZINFILE || n == ZREADFILE) {
        if (pid > 0) {
            kill(pid, SIGKILL);
            int st = 0;
            if (waitchild(pid, &st) == 0) pexitstat = exitcode(st);
            pid = 0;
        }
        std::fclose(fp[n]);
        if (pexitstat != 0) rc = -1;
    } else {
        std::fclose(fp[n]);
        int st = 0;
        if (outpid[n] > 0 && waitchild(outpid[n], &st) == 0) {
            pexitstat = st >> 8;
            if (st != 0) rc = -1;
        } else {
            rc = -1;
        }
        outpid[n] = 0;
    }
    fp[ZSYSFN] = nullptr;
    fp[n] = nullptr;
    ispipe[n] = 0;
    return rc;
}

int zsyscmd(const char *cmd) {
    if (nopush) return -1;
    if (!cmd) cmd = "";
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (priv_can()) {
            std::fprintf(stderr, "?Privilege cancellation failure\n");
            _exit(255);
        }
        restorsigs();
        execl("/bin/sh", "sh", "-c", cmd, static_cast<char *>(nullptr));
        std::perror("/bin/sh");
        _exit(255);
    }
    int st = 0;
    if (waitchild(child, &st) < 0) return -1;
    pexitstat = exitcode(st);
    return st;
}

int zshcmd(const char *cmd) {
    if (nopush) return -1;
    std::string shell = usershell();
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        childsetup(1);
        if (cmd && *cmd)
            execl(shell.c_str(), lastcomp(shell), "-c", cmd, static_cast<char *>(nullptr));
        else
            execl(shell.c_str(), lastcomp(shell), "-i", static_cast<char *>(nullptr));
        _exit(1);
    }
    struct sigaction ign {}, oldint {}, oldquit {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGINT, &ign, &oldint);
    sigaction(SIGQUIT, &ign, &oldquit);
    int st = 0;
    int w = waitchild(child, &st);
    sigaction(SIGINT, &oldint, nullptr);
    sigaction(SIGQUIT, &oldquit, nullptr);
    if (w < 0) return 0;
    pexitstat = exitcode(st);
    return st == 0 ? 1 : 0;
}

void z_exec(const char *prog, char **argv, int useline) {
    if (!prog || !argv) return;
    if (useline && ttyfd > 2) {
        if (dup2(ttyfd, 0) < 0 || dup2(ttyfd, 1) < 0) return;
        close(ttyfd);
    }
    // The program that replaces us runs without our privileges.
    if (priv_can()) return;
    restorsigs();
    execvp(prog, argv);
}

int zkself() {
    std::exit(kill(getppid(), SIGHUP) < 0 ? 255 : 0);
}

int zchkpid(unsigned long xpid) {
    if (xpid == 0) return 0;
    return kill(static_cast<pid_t>(xpid), 0) == 0 ? 1 : 0;
}
