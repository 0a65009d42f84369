// The X authority file: entries of a family and four counted fields, all
// numbers 16 bits, most significant byte first, back to back to the end.
// Every length read comes from the file and is honoured only when that many
// bytes are really there; authorization data is zeroed before it is freed.
#include "connect/xauth.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "connect/telnet.h"
#include "core/zname.h"

namespace {

std::string xau_name;   // what XauFileName hands out

int read_short(unsigned short *v, FILE *f) {
    unsigned char b[2];
    if (std::fread(b, 1, 2, f) != 2) return 0;
    *v = static_cast<unsigned short>(b[0] << 8 | b[1]);
    return 1;
}

int write_short(unsigned short v, FILE *f) {
    const unsigned char b[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    return std::fwrite(b, 1, 2, f) == 2;
}

// A length and that many bytes; a zero length leaves *s NULL.
int read_counted_string(unsigned short *len, char **s, FILE *f) {
    *s = nullptr;
    if (!read_short(len, f)) return 0;
    if (*len == 0) return 1;
    char *p = static_cast<char *>(std::malloc(*len));
    if (!p) return 0;
    if (std::fread(p, 1, *len, f) != *len) {
        explicit_bzero(p, *len);
        std::free(p);
        return 0;
    }
    *s = p;
    return 1;
}

int write_counted_string(unsigned short len, const char *s, FILE *f) {
    if (!write_short(len, f)) return 0;
    return len == 0 || std::fwrite(s, 1, len, f) == len;
}

int binaryEqual(const char *a, const char *b, unsigned short len) {
    return len == 0 || std::memcmp(a, b, len) == 0;
}

// Either side empty, or both the same bytes.
bool field_matches(unsigned short alen, const char *a, unsigned short blen, const char *b) {
    return alen == 0 || blen == 0 || (alen == blen && binaryEqual(a, b, alen));
}

}  // namespace

char *XauFileName() {
    try {
        if (tn_fwdx_xauthority && *tn_fwdx_xauthority) {
            xau_name = tn_fwdx_xauthority;
        } else if (const char *x = std::getenv("XAUTHORITY"); x && *x) {
            xau_name = x;
        } else {
            xau_name = zhome();
            if (xau_name.empty() || xau_name.back() != '/') xau_name += '/';
            xau_name += ".Xauthority";
        }
    } catch (...) {
        return nullptr;
    }
    return xau_name.data();
}

void XauDisposeAuth(xauth_entry *e) {
    if (!e) return;
    std::free(e->address);
    std::free(e->number);
    std::free(e->name);
    if (e->data) {
        explicit_bzero(e->data, e->data_length);
        std::free(e->data);
    }
    explicit_bzero(e, sizeof *e);
    std::free(e);
}

xauth_entry *XauReadAuth(FILE *f) {
    if (!f) return nullptr;
    auto *e = static_cast<xauth_entry *>(std::calloc(1, sizeof(xauth_entry)));
    if (!e) return nullptr;
    if (!read_short(&e->family, f) || !read_counted_string(&e->address_length, &e->address, f) ||
        !read_counted_string(&e->number_length, &e->number, f) ||
        !read_counted_string(&e->name_length, &e->name, f) ||
        !read_counted_string(&e->data_length, &e->data, f)) {
        // The lengths of fields never read are still 0, so disposal sees only what is held.
        if (!e->data) e->data_length = 0;
        XauDisposeAuth(e);
        return nullptr;
    }
    return e;
}

int XauWriteAuth(FILE *f, const xauth_entry *e) {
    if (!f || !e) return 0;
    return write_short(e->family, f) && write_counted_string(e->address_length, e->address, f) &&
           write_counted_string(e->number_length, e->number, f) &&
           write_counted_string(e->name_length, e->name, f) &&
           write_counted_string(e->data_length, e->data, f);
}

xauth_entry *XauGetAuthByAddr(unsigned short family, unsigned short address_length,
                              const char *address, unsigned short number_length,
                              const char *number, unsigned short name_length, const char *name) {
    const char *path = XauFileName();
    if (!path || access(path, R_OK) != 0) return nullptr;
    FILE *f = std::fopen(path, "rb");
    if (!f) return nullptr;
    xauth_entry *found = nullptr;
    while (xauth_entry *e = XauReadAuth(f)) {
        if ((family == XAU_FAMILY_WILD || e->family == XAU_FAMILY_WILD || e->family == family) &&
            field_matches(address_length, address, e->address_length, e->address) &&
            field_matches(number_length, number, e->number_length, e->number) &&
            field_matches(name_length, name, e->name_length, e->name)) {
            found = e;
            break;
        }
        XauDisposeAuth(e);
    }
    std::fclose(f);
    return found;
}
