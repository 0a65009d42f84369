// Scripts run as numbered steps: each command between markers, followed by whether it
// succeeded, and the output cut back into what each step showed.
#pragma once

#include <string>
#include <vector>

namespace e2e {

// The script lines for the commands; before: a line run ahead of each step's marker.
inline std::string stepscript(const std::vector<std::string> &cmds, const std::string &before = "") {
    std::string text;
    for (size_t i = 0; i < cmds.size(); i++)
        text += before + "echo [[step " + std::to_string(i) + "]]\n" + cmds[i] +
                "\nif success echo [[ok]]\nelse echo [[failed]]\n";
    return text + before + "echo [[end]]\n";
}

struct Steps {
    std::vector<std::string> said;   // per step, what it showed
    std::vector<int> ok;             // per step, 1 success, 0 failure, -1 unseen
};

inline Steps splitsteps(const std::string &output, size_t n) {
    Steps s;
    for (size_t i = 0; i < n; i++) {
        std::string mark = "[[step " + std::to_string(i) + "]]\n";
        size_t a = output.find(mark);
        size_t b = output.find(i + 1 < n ? "[[step " + std::to_string(i + 1) + "]]"
                                         : std::string("[[end]]"));
        std::string part = a == std::string::npos || b == std::string::npos
                               ? std::string()
                               : output.substr(a + mark.size(), b - a - mark.size());
        s.ok.push_back(part.find("[[ok]]") != std::string::npos       ? 1
                       : part.find("[[failed]]") != std::string::npos ? 0
                                                                      : -1);
        s.said.push_back(part);
    }
    return s;
}

}  // namespace e2e
