// Linked into every Lectio fuzz target: reports are dropped before they are
// formatted, so that a run spends its time reading input rather than writing
// hundreds of megabytes of messages.
#include "core/ErrorReport.h"

namespace {

const bool quietInstalled = (setErrorCallback(quietErrorCallback, nullptr), true);

}  // namespace
