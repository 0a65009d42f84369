// Command-line URLs (see url.h).
#include "core/url.h"

#include <iterator>
#include <string>

#include "core/vxstring.h"

// Splits a URL from left to right: the scheme is cut off first, then user and password, and what
// remains yields host, port and path. The scheme is not looked up in the table here, so a return
// of 1 does not mean that the service is known or that a host was found.
url_info g_url = {};

const keyword_entry urltab[] = {
    {"ftp", 1, 0}, {"http", 2, 0}, {"https", 3, 0}, {"telnet", 5, 0}, {"tolvex", 4, 0},
    {"ztvd", 4, 0},
};
const int nurltab = static_cast<int>(std::size(urltab));

int urlparse(const char *text, url_info *u) {
    if (!u || !text || !*text) return 0;
    // Clearing comes before the colon test, so text without a scheme still wipes the earlier
    // result, while null or empty text leaves it alone.
    for (char **f : {&u->saved, &u->service, &u->usr, &u->psw, &u->hos, &u->port, &u->path})
        makestr(f, nullptr);
    std::string s(text);
    size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0) return 0;
    size_t i = colon + 1;
    if (i < s.size() && s[i] == ':') i++;
    while (i < s.size() && s[i] == '/') i++;
    std::string rest = s.substr(i);
    makestr(&u->service, s.substr(0, colon).c_str());
    // Only an "@" before the path separates the user: a path may hold one.
    size_t at = rest.find('@');
    // With no "/" the second find gives npos, which is above every real index, so "user@host"
    // passes too.
    if (at != std::string::npos && at < rest.find('/')) {
        std::string up = rest.substr(0, at);
        size_t c = up.find(':');
        makestr(&u->usr, up.substr(0, c).c_str());
        if (c != std::string::npos) makestr(&u->psw, up.substr(c + 1).c_str());
        rest.erase(0, at + 1);
    }
    // An IPv6 address in brackets holds colons of its own; the brackets are not kept.
    size_t end;
    std::string host;
    if (size_t close = rest.find(']');
        !rest.empty() && rest[0] == '[' && close != std::string::npos && close < rest.find('/')) {
        host = rest.substr(1, close - 1);
        // For "[::1]:23/x" the host is "::1" and end is 5, the colon before the port.
        end = close + 1 < rest.size() ? close + 1 : std::string::npos;
        if (end != std::string::npos && rest[end] != ':' && rest[end] != '/')
            end = rest.find_first_of(":/", end);
    } else {
        end = rest.find_first_of(":/");
        host = rest.substr(0, end);
    }
    if (!host.empty()) makestr(&u->hos, host.c_str());
    if (end != std::string::npos && rest[end] == ':') {
        size_t slash = rest.find('/', end + 1);
        std::string port = rest.substr(end + 1, slash == std::string::npos ? std::string::npos
                                                                        : slash - end - 1);
        if (!port.empty()) makestr(&u->port, port.c_str());
        // Without a slash this is npos, so the path stays unset.
        end = slash;
    }
    if (end != std::string::npos) makestr(&u->path, rest.substr(end).c_str());
    makestr(&u->saved, text);
    return 1;
}
