// Not part of the interface: knobs of the resource loads for the layer's tests.
#pragma once

#ifndef KEL_CEF_TESTING
#error "resource_testing_p.h is for the browser-framework layer's tests only"
#endif

#include "resource_source_p.h"

namespace cefimpl {

// Replaces the limits of loads started from now on; any thread.
void SetFetchLimitsForTests(const FetchLimits& limits);
// Loads that have not called done yet.
size_t RunningFetchesForTests();

}  // namespace cefimpl
