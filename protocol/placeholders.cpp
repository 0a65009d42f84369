// Least behaviour of protocol-engine services (see placeholders.h).  Append-only.
#include "protocol/placeholders.h"
#include "core/globals.h"
#include "core/zfile.h"
#include "protocol/datacode.h"

