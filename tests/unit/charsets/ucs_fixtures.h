// Reading the reference fixtures of tests/unit/charsets/fixtures (made by
// gen_fixtures.py there).
#pragma once

#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

// Finds the fixture files under the source directory and reads them whole, and parses the codec
// table among them into a map on first use.
inline std::string fixture_path(const std::string &name) {
    return std::string(TOLVEX_SOURCE_DIR) + "/tests/unit/charsets/fixtures/" + name;
}

inline std::string read_fixture(const std::string &name) {
    // Binary mode keeps the bytes as they are; a file that cannot be opened gives an empty string.
    std::ifstream f(fixture_path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// sbcs_ref.txt: codec name -> the UCS-2 value of each byte.
inline const std::map<std::string, std::array<int, 256>> &sbcs_reference() {
    // Built once, so the returned reference stays good for later callers. Values missing from a
    // short line stay 0.
    static const auto table = [] {
        std::map<std::string, std::array<int, 256>> t;
        std::istringstream in(read_fixture("sbcs_ref.txt"));
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream ls(line);
            std::string name;
            ls >> name;
            std::array<int, 256> v{};
            for (int &x : v) ls >> std::hex >> x;
            t[name] = v;
        }
        return t;
    }();
    return table;
}
