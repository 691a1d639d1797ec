#include "content/OutputDev.h"

// Out of line, so that the library holds the one vtable its users derive from.
OutputDev::~OutputDev() = default;
