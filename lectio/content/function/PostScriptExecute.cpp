// The run of a compiled calculator program on its operand stack. Booleans are
// the numbers 1 and 0; the first error stops the run and leaves the stack as it
// stands.
#include <cmath>
#include <cstdint>

#include "content/function/Function.h"
#include "content/function/PostScriptOpcodes_p.h"
#include "core/ErrorReport.h"

namespace {

// 180 / pi: atan multiplies its radians by it, while sin and cos divide their degrees by it.
constexpr double degreesPerRadian = 57.29577951308232;

// Wraps the caller's operand array and depth counter for one run. at, drop and push check no
// bounds, so an operator calls need or room first; unary, binary and integers call need for
// theirs.
class Machine {
 public:
  Machine(double* stack, int* sp) : s_(stack), sp_(*sp) {}

  bool need(int count) {
    if (sp_ >= count) return true;
    reportError(errSyntaxError, -1, "Stack underflow in PostScript function");
    return false;
  }
  // The count is 64 bits wide so that the sum cannot overflow: copy passes an operand of up to
  // 2147483647.
  bool room(int64_t count) {
    if (sp_ + count <= PostScriptFunction::stackSize) return true;
    reportError(errSyntaxError, -1, "Stack overflow in PostScript function");
    return false;
  }
  // Returns false so that an operator can report and stop the run in one return statement.
  static bool invalid() {
    reportError(errSyntaxError, -1, "Invalid arg in PostScript function");
    return false;
  }
  // Operand `depth` counted from the top (0 = top).
  double& at(int depth) { return s_[sp_ - 1 - depth]; }
  void drop(int count) { sp_ -= count; }
  void push(double value) { s_[sp_++] = value; }
  int depth() const { return sp_; }

  // a -> f(a)
  template <typename F>
  bool unary(F f) {
    if (!need(1)) return false;
    at(0) = f(at(0));
    return true;
  }
  // a b -> f(a, b)
  template <typename F>
  bool binary(F f) {
    if (!need(2)) return false;
    // The second operand lies on top, so 7 2 sub computes 7 - 2; the result takes the slot of a
    // before the top is dropped.
    at(1) = f(at(1), at(0));
    drop(1);
    return true;
  }
  // Integer operators: both operands converted; out-of-range values and the
  // divisor checks are invalid arguments.
  template <typename F>
  bool integers(F f, bool nonZeroDivisor = false) {
    if (!need(2)) return false;
    int64_t a, b;
    // b is compared with 0 only after both conversions succeeded, as toInt leaves its output unset
    // on failure.
    if (!toInt(at(1), &a) || !toInt(at(0), &b) || (nonZeroDivisor && b == 0)) return invalid();
    // The arithmetic runs in 64 bits, so -2147483648 idiv -1 gives 2147483648 where 32 bits would
    // overflow.
    at(1) = static_cast<double>(f(a, b));
    drop(1);
    return true;
  }
  // PostScript's int conversion; false for NaN and values outside int32, which
  // the calculator reports instead of converting.
  static bool toInt(double x, int64_t* out) {
    // The bounds let through fractions that truncate into range: -2147483648.5 becomes
    // -2147483648. The negated form also rejects NaN, for which both comparisons are false.
    if (!(x > -2147483649.0 && x < 2147483648.0)) return false;
    *out = static_cast<int64_t>(x);
    return true;
  }

  bool copy();
  bool index();
  bool roll();

 private:
  double* s_;
  // A reference to the caller's counter, so the depth is current there whenever a run returns,
  // also after an error.
  int& sp_;
};

// Replaces the count on top by a second copy of the k values below it: 5 6 2 copy leaves 5 6 5 6.
bool Machine::copy() {
  if (!need(1)) return false;
  int64_t k;
  const bool converted = toInt(at(0), &k);
  // The count goes first, so that need and room see only the values to be copied; it is gone even
  // when they fail.
  drop(1);
  if (!converted || k < 0) return invalid();
  if (!need(static_cast<int>(k)) || !room(k)) return false;
  // Fixed before the pushes, because sp_ moves with each one.
  const int first = sp_ - static_cast<int>(k);
  for (int i = 0; i < k; ++i) push(s_[first + i]);
  return true;
}

// Overwrites the index with the value that many places below it: 7 8 1 index leaves 7 8 7.
bool Machine::index() {
  if (!need(1)) return false;
  int64_t i;
  if (!toInt(at(0), &i) || i < 0) return invalid();
  // The index itself takes one slot, so with three slots in use 0 and 1 are valid and 2 is an
  // underflow.
  if (i >= sp_ - 1) {
    reportError(errSyntaxError, -1, "Stack underflow in PostScript function");
    return false;
  }
  at(0) = at(static_cast<int>(i) + 1);
  return true;
}

// Turns the top n values by j places, a positive j moving them towards the top: 1 2 3 3 1 roll
// leaves 3 1 2.
bool Machine::roll() {
  if (!need(2)) return false;
  int64_t n, j;
  const bool converted = toInt(at(1), &n) && toInt(at(0), &j);
  drop(2);
  if (!converted || n < 0) return invalid();
  // Must come before the modulo by n below, which would divide by zero.
  if (n == 0) return true;
  if (!need(static_cast<int>(n))) return false;
  const int count = static_cast<int>(n);
  // A C++ remainder takes the sign of j, hence the second modulo: j = -1 with n = 3 gives -1, then
  // 2.
  const int shift = static_cast<int>(((j % n) + n) % n);
  if (shift == 0) return true;
  // Without a second array the loop would read slots it had already overwritten.
  double rotated[PostScriptFunction::stackSize];
  // Depth d afterwards holds what was at depth (d + j) mod n.
  for (int d = 0; d < count; ++d) rotated[d] = at((d + shift) % count);
  for (int d = 0; d < count; ++d) at(d) = rotated[d];
  return true;
}

// The angle in degrees from 0 up to, but not including, 360: -1 over 0 gives -90 and then 270.
double atanDegrees(double num, double den) {
  if (num == 0 && den == 0) return 0;
  double angle = std::atan2(num, den) * degreesPerRadian;
  if (angle < 0) angle += 360;
  // A tiny negative angle can round to exactly 360 in the addition above, and then counts as 0.
  return angle >= 360 ? 0 : angle;
}

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3.
double roundAway(double a) {
  return a >= 0 ? std::floor(a + 0.5) : std::ceil(a - 0.5);
}

// Shifts left for a positive s and right for a negative one. Counts of 32 and more are answered
// apart, since C++ leaves such shifts of a 32-bit value undefined.
int64_t shifted(int64_t a, int64_t s) {
  const uint32_t bits = static_cast<uint32_t>(static_cast<int32_t>(a));
  // Unsigned bits may fall off the top, and the cast back restores the sign: 1 shifted by 31 gives
  // -2147483648.
  if (s > 0) return s >= 32 ? 0 : static_cast<int32_t>(bits << s);
  if (s < 0) {
    const int32_t value = static_cast<int32_t>(bits);
    // The right shift keeps the sign, -8 by -1 giving -4, so from 32 places on only -1 or 0
    // remains.
    return s <= -32 ? (value < 0 ? -1 : 0) : value >> -s;
  }
  return a;
}

bool convertToInteger(Machine& m) {
  if (!m.need(1)) return false;
  int64_t value;
  if (!Machine::toInt(m.at(0), &value)) return Machine::invalid();
  m.at(0) = static_cast<double>(value);
  return true;
}

bool divide(Machine& m) {
  if (!m.need(2)) return false;
  // Tested before binary runs, so a zero divisor is reported with both operands still on the
  // stack.
  if (m.at(0) == 0) return Machine::invalid();
  return m.binary([](double a, double b) { return a / b; });
}

bool duplicate(Machine& m) {
  if (!m.need(1) || !m.room(1)) return false;
  m.push(m.at(0));
  return true;
}

bool exchange(Machine& m) {
  if (!m.need(2)) return false;
  std::swap(m.at(0), m.at(1));
  return true;
}

bool pushBoolean(Machine& m, bool value) {
  if (!m.room(1)) return false;
  m.push(value ? 1 : 0);
  return true;
}

bool pop(Machine& m) {
  if (!m.need(1)) return false;
  m.drop(1);
  return true;
}

// Each operator as one function, in opcode order; false stops the run.
struct OperatorRow {
  PostScriptOpcode op;
  bool (*run)(Machine& m);
};

// run indexes this table by opcode. The lambdas capture nothing, which lets them convert to plain
// function pointers. cvr only checks for its operand, since the stack holds doubles anyway.
constexpr OperatorRow kOperators[] = {
    {opAbs, [](Machine& m) { return m.unary([](double a) { return std::fabs(a); }); }},
    {opAdd, [](Machine& m) { return m.binary([](double a, double b) { return a + b; }); }},
    {opAnd, [](Machine& m) { return m.integers([](int64_t a, int64_t b) { return a & b; }); }},
    {opAtan, [](Machine& m) { return m.binary(atanDegrees); }},
    {opBitshift, [](Machine& m) { return m.integers(shifted); }},
    {opCeiling, [](Machine& m) { return m.unary([](double a) { return std::ceil(a); }); }},
    {opCopy, [](Machine& m) { return m.copy(); }},
    {opCos,
     [](Machine& m) { return m.unary([](double a) { return std::cos(a / degreesPerRadian); }); }},
    {opCvi, convertToInteger},
    {opCvr, [](Machine& m) { return m.need(1); }},
    {opDiv, divide},
    {opDup, duplicate},
    {opEq,
     [](Machine& m) { return m.binary([](double a, double b) { return a == b ? 1.0 : 0.0; }); }},
    {opExch, exchange},
    {opExp, [](Machine& m) { return m.binary([](double a, double b) { return std::pow(a, b); }); }},
    {opFalse, [](Machine& m) { return pushBoolean(m, false); }},
    {opFloor, [](Machine& m) { return m.unary([](double a) { return std::floor(a); }); }},
    {opGe,
     [](Machine& m) { return m.binary([](double a, double b) { return a >= b ? 1.0 : 0.0; }); }},
    {opGt,
     [](Machine& m) { return m.binary([](double a, double b) { return a > b ? 1.0 : 0.0; }); }},
    {opIdiv,
     [](Machine& m) { return m.integers([](int64_t a, int64_t b) { return a / b; }, true); }},
    {opIndex, [](Machine& m) { return m.index(); }},
    {opLe,
     [](Machine& m) { return m.binary([](double a, double b) { return a <= b ? 1.0 : 0.0; }); }},
    {opLn, [](Machine& m) { return m.unary([](double a) { return std::log(a); }); }},
    {opLog, [](Machine& m) { return m.unary([](double a) { return std::log10(a); }); }},
    {opLt,
     [](Machine& m) { return m.binary([](double a, double b) { return a < b ? 1.0 : 0.0; }); }},
    {opMod,
     [](Machine& m) { return m.integers([](int64_t a, int64_t b) { return a % b; }, true); }},
    {opMul, [](Machine& m) { return m.binary([](double a, double b) { return a * b; }); }},
    {opNe,
     [](Machine& m) { return m.binary([](double a, double b) { return a != b ? 1.0 : 0.0; }); }},
    {opNeg, [](Machine& m) { return m.unary([](double a) { return -a; }); }},
    {opNot, [](Machine& m) { return m.unary([](double a) { return a == 0 ? 1.0 : 0.0; }); }},
    {opOr, [](Machine& m) { return m.integers([](int64_t a, int64_t b) { return a | b; }); }},
    {opPop, pop},
    {opRoll, [](Machine& m) { return m.roll(); }},
    {opRound, [](Machine& m) { return m.unary(roundAway); }},
    {opSin,
     [](Machine& m) { return m.unary([](double a) { return std::sin(a / degreesPerRadian); }); }},
    {opSqrt, [](Machine& m) { return m.unary([](double a) { return std::sqrt(a); }); }},
    {opSub, [](Machine& m) { return m.binary([](double a, double b) { return a - b; }); }},
    {opTrue, [](Machine& m) { return pushBoolean(m, true); }},
    {opTruncate, [](Machine& m) { return m.unary([](double a) { return std::trunc(a); }); }},
    {opXor, [](Machine& m) { return m.integers([](int64_t a, int64_t b) { return a ^ b; }); }},
};

constexpr bool RowsFollowOpcodes() {
  int i = 0;
  for (const OperatorRow& row : kOperators)
    if (row.op != i++) return false;
  // Catches rows missing at the end, which the loop alone would not notice.
  return i == opPush;
}
static_assert(RowsFollowOpcodes(), "one operator row per opcode, in opcode order");

// One operator; false stops the run.
bool run(Machine& m, int op) {
  // The bounds come first because op is the table index; control and fused opcodes give false
  // without a report.
  return op >= 0 && op < opPush && kOperators[op].run(m);
}

// The operators tint transforms are mostly made of, run in place without the call through
// the table; false (nothing done) for any other operator and for a stack they would under-
// or overflow, which the table's operator then reports.
bool runCommon(Machine& m, int op) {
  switch (op) {
    case opAdd:
    case opSub:
    case opMul:
      if (m.depth() < 2) return false;
      m.at(1) = op == opAdd   ? m.at(1) + m.at(0)
                : op == opSub ? m.at(1) - m.at(0)
                              : m.at(1) * m.at(0);
      m.drop(1);
      return true;
    case opDup:
      // A full stack returns false in silence; duplicate then meets the same state and reports it.
      if (m.depth() < 1 || m.depth() >= PostScriptFunction::stackSize) return false;
      m.push(m.at(0));
      return true;
    case opExch:
      if (m.depth() < 2) return false;
      std::swap(m.at(0), m.at(1));
      return true;
    case opPop:
      if (m.depth() < 1) return false;
      m.drop(1);
      return true;
    case opIndex: {
      if (m.depth() < 1) return false;
      // Only whole indices are taken: 1.5 returns false here, and Machine::index then truncates it
      // to 1. The range test precedes the cast, so no value too large for int is converted.
      const double i = m.at(0);
      // Whole, in range: anything else goes to the table's operator, which reports it.
      if (!(i >= 0 && i < m.depth() - 1) || i != static_cast<int>(i)) return false;
      m.at(0) = m.at(static_cast<int>(i) + 1);
      return true;
    }
    default:
      return false;
  }
}

// The operator half of a fused opcode; the default stands for opPushSub.
int fusedOperator(int op) {
  switch (op) {
    case opPushIndex:
      return opIndex;
    case opPushMul:
      return opMul;
    case opPushAdd:
      return opAdd;
    default:
      return opSub;
  }
}

// A push of `number` and the operator after it in one step; false (nothing done) where the
// two could fail, which the caller then runs apart.
bool runFused(Machine& m, int op, double number) {
  const int depth = m.depth();
  // Run apart, the push needs a free slot even where the result takes none, as with mul. A full
  // stack is therefore left to the separate steps, which report the overflow.
  if (depth < 1 || depth >= PostScriptFunction::stackSize) return false;
  switch (op) {
    case opPushIndex:
      // number is not on the stack, so the limit is depth itself and not depth - 1 as in
      // runCommon: with two values, 0 and 1 are accepted.
      if (!(number >= 0 && number < depth) || number != static_cast<int>(number)) return false;
      m.push(m.at(static_cast<int>(number)));
      return true;
    case opPushMul:
      m.at(0) *= number;
      return true;
    case opPushAdd:
      m.at(0) += number;
      return true;
    default:
      m.at(0) -= number;
      return true;
  }
}

}  // namespace

void PostScriptFunction::execute(double* stack, int* sp) const {
  Machine m(stack, sp);
  const int length = static_cast<int>(code.size());
  for (int pc = 0; pc < length;) {
    const Instruction& ins = code[pc];
    if (ins.op == opPush) {
      if (!m.room(1)) return;
      m.push(ins.number);
      ++pc;
    } else if (ins.op == opJump) {
      // The target may equal length, which ends the loop.
      pc = ins.target;
    } else if (ins.op == opJumpIfFalse) {
      if (!m.need(1)) return;
      // The condition truncates: 0.5 is false; NaN counts as false too.
      const double condition = m.at(0);
      m.drop(1);
      pc = std::trunc(condition) != 0 && condition == condition ? pc + 1 : ins.target;
    } else if (ins.op >= opPushIndex) {
      if (!runFused(m, ins.op, ins.number)) {
        // As the two instructions would have run, with their reports.
        if (!m.room(1)) return;
        m.push(ins.number);
        if (!run(m, fusedOperator(ins.op))) return;
      }
      ++pc;
    } else {
      // runCommon changes nothing when it returns false, so the table's operator starts from the
      // same stack.
      if (!runCommon(m, ins.op) && !run(m, ins.op)) return;
      ++pc;
    }
  }
}
