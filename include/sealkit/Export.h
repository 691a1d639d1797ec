// Visibility of sealkit's exported classes and functions. The library builds with
// hidden visibility, so only what carries SEALKIT_EXPORT is reachable from outside.
#pragma once

#define SEALKIT_EXPORT __attribute__((visibility("default")))
