// The content operators: name, operand count (negative: at most that many),
// what each operand must be, and the handler. Sorted by the bytes of the name
// for the binary search.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "content/GfxInterpreter.h"
#include "content/GfxOperatorEntry_p.h"
#include "content/GfxOperatorKey_p.h"

namespace {

// Every operand slot of a variable-count operator checked the same way.
constexpr GfxOperandChecks all(GfxOperandKind kind) {
  // The braces initialise every slot, because before C++20 a constexpr function may not hold an
  // uninitialised local. The loop then overwrites them all, up to maxOperands and not just up to
  // the row's own limit.
  GfxOperandChecks checks{};
  for (GfxOperandKind& check : checks.kinds) check = kind;
  return checks;
}

}  // namespace

// A row out of byte order makes the binary search in findOperator miss operators without any
// error. Upper case sorts before lower case, and a shorter name before the longer ones it begins:
// S, SC, SCN, then T*, whose '*' (0x2A) is below the 'D' of TD (0x44). The name array holds three
// characters and the closing null. Rows with a fixed count list one kind per operand, and the
// slots left out are zero-initialised; rows with a negative count use all() so that no slot they
// may use is left like that. Several names may share a handler, as F and f do.
const GfxInterpreter::OperatorEntry GfxInterpreter::operatorTable[] = {
    {"\"", 3, {gfxOperandNum, gfxOperandNum, gfxOperandString}, &GfxInterpreter::opMoveSetShowText},
    {"'", 1, {gfxOperandString}, &GfxInterpreter::opMoveShowText},
    {"B", 0, {}, &GfxInterpreter::opFillStroke},
    {"B*", 0, {}, &GfxInterpreter::opEOFillStroke},
    {"BDC", 2, {gfxOperandName, gfxOperandProps}, &GfxInterpreter::opBeginMarkedContent},
    {"BI", 0, {}, &GfxInterpreter::opBeginImage},
    {"BMC", 1, {gfxOperandName}, &GfxInterpreter::opBeginMarkedContent},
    {"BT", 0, {}, &GfxInterpreter::opBeginText},
    {"BX", 0, {}, &GfxInterpreter::opBeginIgnoreUndef},
    {"CS", 1, {gfxOperandName}, &GfxInterpreter::opSetStrokeColorSpace},
    {"DP", 2, {gfxOperandName, gfxOperandProps}, &GfxInterpreter::opMarkPoint},
    {"Do", 1, {gfxOperandName}, &GfxInterpreter::opXObject},
    {"EI", 0, {}, &GfxInterpreter::opEndImage},
    {"EMC", 0, {}, &GfxInterpreter::opEndMarkedContent},
    {"ET", 0, {}, &GfxInterpreter::opEndText},
    {"EX", 0, {}, &GfxInterpreter::opEndIgnoreUndef},
    {"F", 0, {}, &GfxInterpreter::opFill},
    {"G", 1, {gfxOperandNum}, &GfxInterpreter::opSetStrokeGray},
    {"ID", 0, {}, &GfxInterpreter::opImageData},
    {"J", 1, {gfxOperandInt}, &GfxInterpreter::opSetLineCap},
    {"K", 4, {gfxOperandNum, gfxOperandNum, gfxOperandNum, gfxOperandNum}, &GfxInterpreter::opSetStrokeCMYKColor},
    {"M", 1, {gfxOperandNum}, &GfxInterpreter::opSetMiterLimit},
    {"MP", 1, {gfxOperandName}, &GfxInterpreter::opMarkPoint},
    {"Q", 0, {}, &GfxInterpreter::opRestore},
    {"RG", 3, {gfxOperandNum, gfxOperandNum, gfxOperandNum}, &GfxInterpreter::opSetStrokeRGBColor},
    {"S", 0, {}, &GfxInterpreter::opStroke},
    {"SC", -4, all(gfxOperandNum), &GfxInterpreter::opSetStrokeColor},
    {"SCN", -33, all(gfxOperandSCN), &GfxInterpreter::opSetStrokeColorN},
    {"T*", 0, {}, &GfxInterpreter::opTextNextLine},
    {"TD", 2, {gfxOperandNum, gfxOperandNum}, &GfxInterpreter::opTextMoveSet},
    {"TJ", 1, {gfxOperandArray}, &GfxInterpreter::opShowSpaceText},
    {"TL", 1, {gfxOperandNum}, &GfxInterpreter::opSetTextLeading},
    {"Tc", 1, {gfxOperandNum}, &GfxInterpreter::opSetCharSpacing},
    {"Td", 2, {gfxOperandNum, gfxOperandNum}, &GfxInterpreter::opTextMove},
    {"Tf", 2, {gfxOperandName, gfxOperandNum}, &GfxInterpreter::opSetFont},
    {"Tj", 1, {gfxOperandString}, &GfxInterpreter::opShowText},
    {"Tm", 6, {gfxOperandNum, gfxOperandNum, gfxOperandNum, gfxOperandNum, gfxOperandNum, gfxOperandNum}, &GfxInterpreter::opSetTextMatrix},
    {"Tr", 1, {gfxOperandInt}, &GfxInterpreter::opSetTextRender},
    {"Ts", 1, {gfxOperandNum}, &GfxInterpreter::opSetTextRise},
    {"Tw", 1, {gfxOperandNum}, &GfxInterpreter::opSetWordSpacing},
    {"Tz", 1, {gfxOperandNum}, &GfxInterpreter::opSetHorizScaling},
    {"W", 0, {}, &GfxInterpreter::opClip},
    {"W*", 0, {}, &GfxInterpreter::opEOClip},
    {"b", 0, {}, &GfxInterpreter::opCloseFillStroke},
    {"b*", 0, {}, &GfxInterpreter::opCloseEOFillStroke},
    {"c", 6, {gfxOperandNum, gfxOperandNum, gfxOperandNum, gfxOperandNum, gfxOperandNum, gfxOperandNum}, &GfxInterpreter::opCurveTo},
    {"cm", 6, {gfxOperandNum, gfxOperandNum, gfxOperandNum, gfxOperandNum, gfxOperandNum, gfxOperandNum}, &GfxInterpreter::opConcat},
    {"cs", 1, {gfxOperandName}, &GfxInterpreter::opSetFillColorSpace},
    {"d", 2, {gfxOperandArray, gfxOperandNum}, &GfxInterpreter::opSetDash},
    {"d0", 2, {gfxOperandNum, gfxOperandNum}, &GfxInterpreter::opSetCharWidth},
    {"d1", 6, {gfxOperandNum, gfxOperandNum, gfxOperandNum, gfxOperandNum, gfxOperandNum, gfxOperandNum}, &GfxInterpreter::opSetCacheDevice},
    {"f", 0, {}, &GfxInterpreter::opFill},
    {"f*", 0, {}, &GfxInterpreter::opEOFill},
    {"g", 1, {gfxOperandNum}, &GfxInterpreter::opSetFillGray},
    {"gs", 1, {gfxOperandName}, &GfxInterpreter::opSetExtGState},
    {"h", 0, {}, &GfxInterpreter::opClosePath},
    {"i", 1, {gfxOperandNum}, &GfxInterpreter::opSetFlat},
    {"j", 1, {gfxOperandInt}, &GfxInterpreter::opSetLineJoin},
    {"k", 4, {gfxOperandNum, gfxOperandNum, gfxOperandNum, gfxOperandNum}, &GfxInterpreter::opSetFillCMYKColor},
    {"l", 2, {gfxOperandNum, gfxOperandNum}, &GfxInterpreter::opLineTo},
    {"m", 2, {gfxOperandNum, gfxOperandNum}, &GfxInterpreter::opMoveTo},
    {"n", 0, {}, &GfxInterpreter::opEndPath},
    {"q", 0, {}, &GfxInterpreter::opSave},
    {"re", 4, {gfxOperandNum, gfxOperandNum, gfxOperandNum, gfxOperandNum}, &GfxInterpreter::opRectangle},
    {"rg", 3, {gfxOperandNum, gfxOperandNum, gfxOperandNum}, &GfxInterpreter::opSetFillRGBColor},
    {"ri", 1, {gfxOperandName}, &GfxInterpreter::opSetRenderingIntent},
    {"s", 0, {}, &GfxInterpreter::opCloseStroke},
    {"sc", -4, all(gfxOperandNum), &GfxInterpreter::opSetFillColor},
    {"scn", -33, all(gfxOperandSCN), &GfxInterpreter::opSetFillColorN},
    {"sh", 1, {gfxOperandName}, &GfxInterpreter::opShFill},
    {"v", 4, {gfxOperandNum, gfxOperandNum, gfxOperandNum, gfxOperandNum}, &GfxInterpreter::opCurveTo1},
    {"w", 1, {gfxOperandNum}, &GfxInterpreter::opSetLineWidth},
    {"y", 4, {gfxOperandNum, gfxOperandNum, gfxOperandNum, gfxOperandNum}, &GfxInterpreter::opCurveTo2},
};

// Taken from the table itself, so adding or removing a row needs no second edit. It has to stand
// after the table's definition, since sizeof needs the complete array with its number of rows.
const int GfxInterpreter::operatorCount =
    static_cast<int>(sizeof(operatorTable) / sizeof(operatorTable[0]));

// Turns the name into an integer key, searches the sorted keys and uses the position found as the
// row's index in operatorTable. The result points into the static table, so the caller must not
// free it; nullptr means that no operator has this name. The name must be a null-terminated string
// and not null itself, because gfxOperatorKey reads its first byte at once. The key list is built
// on the first call only, and the language makes that initialisation thread-safe.
const GfxInterpreter::OperatorEntry* GfxInterpreter::findOperator(const char* name) {
  // The rows' keys, in the rows' order (which is the keys' order too).
  static const std::vector<uint32_t> keys = [] {
    std::vector<uint32_t> all;
    // Key i must belong to row i, so nothing may be skipped or reordered here: the search below
    // carries a position in this list straight over to the table.
    for (int i = 0; i < operatorCount; ++i) all.push_back(gfxOperatorKey(operatorTable[i].name));
    return all;
  }();
  // BT, for example, is 0x42 0x54 and gives 0x425400, the missing third byte being filled with
  // zero. Names of one to three bytes have equal keys only when they are equal, so no string
  // comparison is needed afterwards.
  const uint32_t key = gfxOperatorKey(name);
  // Finds the first key that is not less than the wanted one, which is not yet a match. Tx
  // (0x547800) lands on the row of Tz (0x547A00), and z (0x7A0000) lies past the last row, y
  // (0x790000), so it gives end().
  const auto found = std::lower_bound(keys.begin(), keys.end(), key);
  // The test for end() must come before the dereference. Key 0 stands for an empty name or one
  // longer than three bytes, and no row has it.
  if (key == 0 || found == keys.end() || *found != key) return nullptr;
  return &operatorTable[found - keys.begin()];
}
