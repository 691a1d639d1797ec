// Marks the classes and functions that the deskhub library exports; everything
// else in it is hidden.
//
// Threads: none; the export mark only.
#pragma once

#define DESKHUB_EXPORT __attribute__((visibility("default")))
