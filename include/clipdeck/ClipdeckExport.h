// Marks what the clipdeck library exports: the player widget and the library set-up.
#pragma once

#define KEL_CLIPDECK_EXPORT __attribute__((visibility("default")))
