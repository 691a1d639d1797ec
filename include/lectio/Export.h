// Visibility of Lectio's exported classes. The library builds with hidden
// visibility, so only what carries LECTIO_EXPORT is reachable from outside.
#pragma once

#define LECTIO_EXPORT __attribute__((visibility("default")))
