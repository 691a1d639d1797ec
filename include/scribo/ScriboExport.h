// Marks the classes libScribo exports; everything else in the library stays hidden.
#pragma once

#define SCRIBO_EXPORT __attribute__((visibility("default")))
