// Output to the line gathered into as few writes as possible for the life of one object
// (ttobatch): every read, every other kind of write and the object's end write what was
// gathered first, so nothing overtakes it and no answer is awaited for unsent bytes.
// Objects nest; each puts back the state it found.
#pragma once

#include "core/ttio.h"

struct gather_output {
    bool was = ttobatching();
    gather_output() { ttobatch(1); }
    ~gather_output() { ttobatch(was); }
    gather_output(const gather_output &) = delete;
    gather_output &operator=(const gather_output &) = delete;
};
