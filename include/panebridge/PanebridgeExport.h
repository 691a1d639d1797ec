// Marks the classes that the panebridge library exports; everything else in it is hidden.
#pragma once

#define PANEBRIDGE_EXPORT __attribute__((visibility("default")))
