// Visibility of the drawing interface. The suite builds with hidden symbols, yet the
// interface's tables, type information, out-of-line defaults and the drawing files' base
// conversions must be reachable from outside every shared library that carries them
// (Lectio, Scribo): a program linked against one of them alone implements IRenderer and
// asks a reader for pixels. Identical copies in two libraries resolve to one at load time.
#pragma once

#define PICTOR_INTERFACE __attribute__((visibility("default")))
