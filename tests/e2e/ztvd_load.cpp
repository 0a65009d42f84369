// Many service sessions at once through xinetd: named and anonymous logins, each fetching
// files in packets (some uploading), each daemon holding exactly one slot while it lives;
// afterwards every slot is free, the database holds whole slots and no more than the
// sessions that were live together, and wtmp has a login and a logout per login.
#include "ztvd_env.h"

#include <filesystem>
#include <pwd.h>

namespace {

TEST(ZtvdLoad, TwoHundredSessionsAtOnce) {
    std::string why = ztvd::Ztvd::skip_reason();
    if (!why.empty()) E2E_MISSING_PEER(why);
    const std::string client = std::string(TOLVEX_SOURCE_DIR) + "/tests/tools/ztvdclient.py";
    if (access((std::string(TOLVEX_SOURCE_DIR) + "/tests/tools/tvpeer.py").c_str(), F_OK) != 0)
        E2E_MISSING_PEER("the scripted packet peer tests/tools/tvpeer.py is missing");
    ztvd::Ztvd env;
    ASSERT_TRUE(env.start(why)) << why;
    const auto &u = env.users["user"];
    // The same names in both places, different contents: each side must get its own.
    std::string files;
    for (int i = 0; i < 3; i++) {
        std::string name = "f" + std::to_string(i) + ".bin";
        std::string a, b;
        for (int k = 0; k < 2000 * (i + 1); k++) {
            a += static_cast<char>((k * 7 + i) & 0xff);
            b += static_cast<char>((k * 13 + 5 * i + 1) & 0xff);
        }
        std::ofstream(env.anon + "/" + name, std::ios::binary) << a;
        std::ofstream(u.home + "/" + name, std::ios::binary) << b;
        ztvd::sh("chown " + u.name + " " + u.home + "/" + name);
        files += " " + name;
    }
    chmod(env.anon.c_str(), 0777);   // guests may upload here
    const int count = 200;
    int st = -1;
    std::string out = ztvd::sh("ulimit -n 4096; python3 " + client + " " + std::to_string(env.port) + " " +
                                   env.dir.file("ztvd.db") + " " + env.logfile + " " + std::to_string(count) + " '" + u.name +
                                   ":" + u.password + "' " + env.anon + " " + u.home + files,
                               "", &st, 540000);
    EXPECT_EQ(st, 0) << out;
    int peak = 0, logins = 0;
    size_t at = out.rfind("peak=");
    ASSERT_NE(at, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "peak=%d logins=%d", &peak, &logins), 2) << out;
    EXPECT_EQ(logins, count) << out;

    // Every daemon has ended.
    for (int t = 0; t < 500 && env.exits().size() < env.starts().size(); t++)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(env.exits().size(), env.starts().size());
    for (auto [pid, status] : env.exits()) EXPECT_EQ(status, 0) << pid;

    std::string db = ztvd::slurp(env.dir.file("ztvd.db"));
    EXPECT_EQ(db.size() % 4096, 0u);
    EXPECT_LE(db.size() / 4096, static_cast<size_t>(peak) + 2);   // the set-up's two probes
    for (size_t s = 0; s + 4096 <= db.size(); s += 4096)
        EXPECT_EQ(std::stoi(db.substr(s, 4), nullptr, 16) & 1, 0) << "slot " << s / 4096 << " still in use";

    std::string dump = ztvd::sh("utmpdump " + env.dir.file("wtmp") + " 2>/dev/null");
    int in = 0, outs = 0;
    const std::string from = "[" + ztvd::loopback_name();
    std::istringstream lines(dump);
    for (std::string l; std::getline(lines, l);) {
        if (l.find("[ztv_") == std::string::npos) continue;
        if (l.find(from) != std::string::npos) in++;
        else outs++;
    }
    EXPECT_EQ(in, count);
    EXPECT_EQ(outs, count);

    // A quarter of each kind uploaded a file of its own name.
    int uploads = 0;
    for (const auto &e : std::filesystem::directory_iterator(env.anon))
        if (e.path().filename().string().rfind("up-", 0) == 0) uploads++;
    EXPECT_EQ(uploads, count / 4);
    // A named user's upload is theirs, made under the login's umask (022), not inetd's (077).
    struct stat up {};
    ASSERT_EQ(stat((u.home + "/up-2.txt").c_str(), &up), 0);
    EXPECT_EQ(up.st_mode & 0777, 0644u);
    EXPECT_EQ(up.st_uid, getpwnam(u.name.c_str())->pw_uid);
}

}  // namespace
