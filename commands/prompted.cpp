// Prompted text and password input.
#include "commands/prompted.h"
