// Not part of the interface: opcodes of the compiled calculator programs.
// The operators are numbered in the byte order of their names, so that the
// compiler can search the sorted name table; three control opcodes follow, then the
// fused ones.
#ifndef LECTIO_CONTENT_FUNCTION_POSTSCRIPTOPCODES_P_H
#define LECTIO_CONTENT_FUNCTION_POSTSCRIPTOPCODES_P_H

enum PostScriptOpcode {
  opAbs,
  opAdd,
  opAnd,
  opAtan,
  opBitshift,
  opCeiling,
  opCopy,
  opCos,
  opCvi,
  opCvr,
  opDiv,
  opDup,
  opEq,
  opExch,
  opExp,
  opFalse,
  opFloor,
  opGe,
  opGt,
  opIdiv,
  opIndex,
  opLe,
  opLn,
  opLog,
  opLt,
  opMod,
  opMul,
  opNe,
  opNeg,
  opNot,
  opOr,
  opPop,
  opRoll,
  opRound,
  opSin,
  opSqrt,
  opSub,
  opTrue,
  opTruncate,
  opXor,
  opPush,
  opJump,
  opJumpIfFalse,
  // A push and the operator after it, as one instruction (the compiler's last pass).
  opPushIndex,
  opPushMul,
  opPushAdd,
  opPushSub
};

#endif  // LECTIO_CONTENT_FUNCTION_POSTSCRIPTOPCODES_P_H
