// Marks the classes and functions that the deskhub library exports; everything
// else in it is hidden.
#pragma once

#define DESKHUB_EXPORT __attribute__((visibility("default")))
