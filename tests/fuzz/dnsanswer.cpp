// Feeds arbitrary bytes to the DNS answer walkers as an SRV and as a TXT answer.
#include "connect/netlookup.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Exactly the bytes given, in a buffer of their own size, so that any read past
    // the answer's end is caught.
    std::vector<unsigned char> answer(data, data + size);
    int len = static_cast<int>(size > 65535 ? 65535 : size);
    std::vector<srv_record> recs;
    srv_walk(answer.data(), len, recs);
    std::string txt;
    txt_walk(answer.data(), len, txt);
    return 0;
}
