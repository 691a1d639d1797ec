// Type 4 functions: the PostScript calculator. The program is compiled once to
// a flat instruction list whose only jumps go forward, so a run is bounded by
// the length of the code.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/ErrorReport.h"
#include "core/GString.h"
#include "core/PdfDict.h"
#include "core/Stream.h"
#include "content/function/Function.h"
#include "content/function/PostScriptOpcodes_p.h"

namespace {

// Sorted by name; the opcode is the index.
const char* const operatorNames[] = {
    "abs",   "add",  "and",  "atan", "bitshift", "ceiling", "copy",  "cos",      "cvi", "cvr",
    "div",   "dup",  "eq",   "exch", "exp",      "false",   "floor", "ge",       "gt",  "idiv",
    "index", "le",   "ln",   "log",  "lt",       "mod",     "mul",   "ne",       "neg", "not",
    "or",    "pop",  "roll", "round", "sin",     "sqrt",    "sub",   "true", "truncate", "xor"};
constexpr int operatorCount = sizeof operatorNames / sizeof operatorNames[0];

// Guards the count alone: a name out of order would pass here, yet break the binary search and the
// match between names and opcodes.
static_assert(opPush == operatorCount, "opcode table and names agree");

int findOperator(const std::string& name) {
  const char* const* end = operatorNames + operatorCount;
  const char* const* it = std::lower_bound(
      operatorNames, end, name, [](const char* a, const std::string& b) { return b.compare(a) > 0; });
  // lower_bound finds the first name not less than the token, so ab lands on abs; the equality
  // test turns that into -1.
  return it != end && name == *it ? static_cast<int>(it - operatorNames) : -1;
}

// Decides both how a number starts and how it goes on, so 1-2 is one token, of which tokenValue
// uses the 1. A plus sign is not included.
bool isNumberStart(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; }
bool isAlnum(int c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0';
}

// The value of a number token, read in the C locale: sign, digits, point,
// digits; whatever follows does not count.
double tokenValue(const std::string& token) {
  size_t i = 0;
  const bool negative = i < token.size() && token[i] == '-';
  if (negative) ++i;
  double value = 0;
  for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
    value = value * 10 + (token[i] - '0');
  }
  if (i < token.size() && token[i] == '.') {
    double scale = 0.1;
    for (++i; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i, scale /= 10) {
      value += (token[i] - '0') * scale;
    }
  }
  return negative ? -value : value;
}

}  // namespace

// Tokens of the program text; every byte read goes to the source text too.
class PostScriptFunction::TokenReader {
 public:
  TokenReader(Stream* str, std::string* source) : str_(str), source_(source) {}

  // Reads a brace, a run of number characters, or one other character with the letters and digits
  // after it. False means the data ended before a token began, so a true result carries at least
  // one character, which compile relies on when it looks at token[0].
  bool next(std::string* token) {
    token->clear();
    int c;
    for (;;) {
      c = get();
      if (c < 0) return false;
      // The line end stays unread here, and the outer loop then skips it as white space.
      if (c == '%') {
        while ((c = str_->lookChar()) >= 0 && c != '\n' && c != '\r') get();
      } else if (!isSpace(c)) {
        break;
      }
    }
    token->push_back(static_cast<char>(c));
    if (c == '{' || c == '}') return true;
    const bool number = isNumberStart(static_cast<char>(c));
    // lookChar only peeks, so the character that ends a token is left for the next call: 2} gives
    // 2 and then the brace.
    while ((c = str_->lookChar()) >= 0) {
      const bool continues = number ? isNumberStart(static_cast<char>(c)) : isAlnum(c);
      if (!continues) break;
      token->push_back(static_cast<char>(get()));
    }
    return true;
  }

 private:
  int get() {
    const int c = str_->getChar();
    // A negative value marks the end of the data and is no byte of the text.
    if (c >= 0) source_->push_back(static_cast<char>(c));
    return c;
  }

  Stream* str_;
  std::string* source_;
};

// Each failure returns before ok is set. On success the order is compile, fuse, then a first
// transform, because fuse needs the jump targets complete and transform runs the finished code.
PostScriptFunction::PostScriptFunction(PdfObject* funcObj, PdfDict* dict) {
  for (double& value : cache.in) value = 0;
  for (double& value : cache.out) value = 0;
  if (!readDomainAndRange(dict)) return;
  if (!hasRange) {
    reportError(errSyntaxError, -1, "Type 4 function is missing range");
    return;
  }
  if (!funcObj->isStream()) {
    reportError(errSyntaxError, -1, "Type 4 function isn't a stream");
    return;
  }
  Stream* str = funcObj->getStream();
  str->reset();
  TokenReader tokens(str, &source);
  std::string first;
  bool compiled = false;
  if (!tokens.next(&first) || first != "{") {
    reportError(errSyntaxError, -1, "Expected '{{' at start of PostScript function");
  } else {
    compiled = compile(&tokens, 0);
  }
  // Whatever follows the outermost block is not code but belongs to the text.
  if (compiled) {
    while (tokens.next(&first)) {
    }
  }
  // Closed before the result is tested, so that a failed compilation closes the stream too.
  str->close();
  if (!compiled) return;
  fuse();

  // Puts the cached input below the domain, so that the first lookup in transform does not match
  // the low ends: a domain starting at 0 gives -1.
  for (int j = 0; j < nInputs; ++j) cache.in[j] = domain[j][0] - 1;
  double lowEnds[funcMaxInputs];
  double outputs[funcMaxOutputs];
  for (int j = 0; j < nInputs; ++j) lowEnds[j] = domain[j][0];
  ok = true;
  // The outputs are dropped; the call serves to fill the cache with a real result.
  transform(lowEnds, outputs);
}

// A push of a constant and the index, mul, add or sub after it become one instruction,
// unless a jump lands between them.
void PostScriptFunction::fuse() {
  static const std::pair<int, int> kFused[] = {
      {opIndex, opPushIndex}, {opMul, opPushMul}, {opAdd, opPushAdd}, {opSub, opPushSub}};
  const size_t n = code.size();
  // One entry more than there are instructions, since a jump may land just past the last one.
  std::vector<bool> landed(n + 1, false);
  for (const Instruction& ins : code)
    if (ins.op == opJump || ins.op == opJumpIfFalse) landed[size_t(ins.target)] = true;
  std::vector<Instruction> fused;
  std::vector<int> moved(n + 1, 0);  // each old instruction's new place
  for (size_t i = 0; i < n; ++i) {
    moved[i] = static_cast<int>(fused.size());
    fused.push_back(code[i]);
    // In {1} {2} ifelse add, the first branch jumps to the add. The push of 2 must not absorb it,
    // or the first branch would lose its addition.
    if (code[i].op != opPush || i + 1 == n || landed[i + 1]) continue;
    for (const auto& [op, pushed] : kFused) {
      if (code[i + 1].op != op) continue;
      // The instruction keeps the number of the push and only changes its opcode.
      fused.back().op = pushed;
      ++i;
      moved[i] = moved[i - 1];
      break;
    }
  }
  moved[n] = static_cast<int>(fused.size());
  // Targets are translated last, when the places of later instructions are known. For {2 mul} if,
  // the target 3 becomes 2.
  for (Instruction& ins : fused)
    if (ins.op == opJump || ins.op == opJumpIfFalse) ins.target = moved[size_t(ins.target)];
  code = std::move(fused);
}

// Returns an index and not a reference, as a later push_back may move the vector. compile keeps
// such indices to fill in jump targets.
int PostScriptFunction::emit(int op) {
  if (code.empty()) code.reserve(16);
  code.push_back(Instruction{op, 0, 0});
  return static_cast<int>(code.size()) - 1;
}

// Translates the text after an opening brace through its closing one, calling itself for inner
// blocks. Each false return has reported its error.
bool PostScriptFunction::compile(TokenReader* tokens, int nesting) {
  // Bounds the recursion, whose depth is set by the braces in the program text.
  if (nesting >= maxNesting) {
    reportError(errSyntaxError, -1, "PostScript function nested too deeply");
    return false;
  }
  std::string token;
  for (;;) {
    if (!tokens->next(&token)) {
      reportError(errSyntaxError, -1, "Unexpected end of PostScript function stream");
      return false;
    }
    if (isNumberStart(token[0])) {
      code[emit(opPush)].number = tokenValue(token);
    } else if (token == "}") {
      return true;
    } else if (token == "{") {
      // The condition is already on the stack when a block begins, so the test goes ahead of the
      // block. Whether if or ifelse follows is known only afterwards, and the target is filled in
      // then.
      const int jumpIfFalse = emit(opJumpIfFalse);
      if (!compile(tokens, nesting + 1)) return false;
      if (!tokens->next(&token)) {
        reportError(errSyntaxError, -1, "Unexpected end of PostScript function stream");
        return false;
      }
      if (token == "if") {
        code[jumpIfFalse].target = static_cast<int>(code.size());
      } else if (token == "{") {
        // Takes the first block past the second. It is emitted before the false target is read, so
        // a false condition lands behind it: in {1} {2} ifelse, counted from 0, the test goes to 3
        // and this jump to 4.
        const int jump = emit(opJump);
        code[jumpIfFalse].target = static_cast<int>(code.size());
        if (!compile(tokens, nesting + 1)) return false;
        if (!tokens->next(&token)) {
          reportError(errSyntaxError, -1, "Unexpected end of PostScript function stream");
          return false;
        }
        if (token != "ifelse") {
          reportError(errSyntaxError, -1, "Expected 'ifelse' in PostScript function stream");
          return false;
        }
        code[jump].target = static_cast<int>(code.size());
      } else {
        reportError(errSyntaxError, -1, "Expected 'if' in PostScript function stream");
        return false;
      }
    } else if (token == "if") {
      reportError(errSyntaxError, -1, "Unexpected 'if' in PostScript function stream");
      return false;
    } else if (token == "ifelse") {
      reportError(errSyntaxError, -1, "Unexpected 'ifelse' in PostScript function stream");
      return false;
    } else {
      const int op = findOperator(token);
      if (op < 0) {
        GString name(token.data(), static_cast<int>(token.size()));
        reportError(errSyntaxError, -1, "Unknown operator '{0:t}' in PostScript function", &name);
        return false;
      }
      emit(op);
    }
  }
}

std::unique_ptr<Function> PostScriptFunction::copy() const {
  return std::make_unique<PostScriptFunction>(*this);
}

void PostScriptFunction::transform(const double* in, double* out) {
  if (cache.find(in, nInputs, out, nOutputs)) return;
  // Slots below the stack's bottom read 0 when a program leaves too few values; the run
  // reads no slot above it that it has not written.
  double stack[funcMaxOutputs + stackSize];
  std::fill(stack, stack + funcMaxOutputs, 0.0);
  double* bottom = stack + funcMaxOutputs;
  int sp = 0;
  // Inputs go on in order, which leaves the last one on top.
  for (int j = 0; j < nInputs; ++j) bottom[sp++] = in[j];
  execute(bottom, &sp);
  // Too few values are reported, but the outputs are still delivered.
  if (sp < nOutputs) reportError(errSyntaxError, -1, "Stack underflow in PostScript function");
  for (int o = 0; o < nOutputs; ++o) {
    // The topmost nOutputs values count, and surplus ones beneath them are ignored. With one value
    // left for three outputs the indices are -2, -1 and 0, so the first two read the zeroed slots.
    double value = bottom[sp - nOutputs + o];
    if (value < range[o][0]) {
      value = range[o][0];
    } else if (value > range[o][1]) {
      value = range[o][1];
    }
    out[o] = value;
  }
  // The values are stored after clipping to the range, so a cache hit can return them as they are.
  cache.store(in, nInputs, out, nOutputs);
}
