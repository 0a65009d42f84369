// The variable commands.
#include "interp/varcmds.h"

#include <iterator>

const keyword_entry asgtab[] = {{"::=", 2, 0}, {":=", 1, 0}, {"=", 0, 0}};
const int nasg = static_cast<int>(std::size(asgtab));
