// Not part of the interface: the bytes of a GString as a C string, "" for a
// string that has never held any (its buffer may be null until then).
#ifndef LECTIO_CORE_GSTRINGTEXT_P_H
#define LECTIO_CORE_GSTRINGTEXT_P_H

#include "core/GString.h"

inline const char* textOf(const GString* s) { return s && s->cstr() ? s->cstr() : ""; }

#endif  // LECTIO_CORE_GSTRINGTEXT_P_H
