// Not part of the interface: one row of the interpreter's operator table.
#ifndef LECTIO_CONTENT_GFXOPERATORENTRY_P_H
#define LECTIO_CONTENT_GFXOPERATORENTRY_P_H

#include "content/GfxInterpreter.h"

struct GfxOperandChecks {
  GfxOperandKind kinds[GfxInterpreter::maxOperands];
};

struct GfxInterpreter::OperatorEntry {
  char name[4];
  int numArgs;  // negative: at most -numArgs
  GfxOperandChecks checks;
  Handler handler;
};

#endif  // LECTIO_CONTENT_GFXOPERATORENTRY_P_H
