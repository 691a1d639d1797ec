// CMap: reading CMap text (cidchar and cidrange blocks, usecmap, /WMode) into
// the lookup tree.
#include <cstdlib>
#include <cstring>

#include "core/CMap.h"
#include "core/CMapToken_p.h"
#include "core/ErrorReport.h"
#include "core/GString.h"

namespace {

// Nodes of 256 cells one CMap may hold (32 MiB); the largest predefined CMaps
// need a few hundred. A range that would need more fails.
constexpr size_t maxNodes = 16384;
// Codes one CMap's entries may write in all (twice the cells of a full tree): without a
// bound, each short line repeating a wide range costs millions of writes.
constexpr unsigned long long maxCodesWritten = 2ULL * maxNodes * 256;

// Leading hex digits as the C library's "%x" reads them (low 32 bits kept);
// false when there is none.
bool scanHex(const char* text, int length, unsigned* value) {
  // Stops at the first character that is not a hex digit: "81zz" gives 0x81 and true. Callers
  // check the digit count themselves.
  unsigned v = 0;
  int i = 0;
  for (; i < length && hexDigitValue(text[i]) >= 0; ++i) v = v << 4 | static_cast<unsigned>(hexDigitValue(text[i]));
  *value = v;
  return i > 0;
}

}  // namespace

// Slides a window of two tokens over the text, because an operand comes before its operator, as in
// "/Name usecmap", while a key comes before its value, as in "/WMode 1". A pair that is acted on
// is used up and a fresh first token is read; otherwise the window moves on by one token.
void CMap::parseBody(CMapTokenizer::ReadByte readByte, void* data) {
  CMapTokenizer tokens(readByte, data);
  CMapToken tok1, tok2;
  bool have1 = tok1.read(tokens);
  while (have1 && tok2.read(tokens)) {
    if (tok2.is("usecmap")) {
      if (tok1.text[0] == '/') {
        GString name(tok1.text + 1);
        useCMap(&name);
      }
    } else if (tok1.is("/WMode")) {
      wMode_ = std::atoi(tok2.text);
    } else if (tok2.is("begincidchar")) {
      parseCidChar(tokens);
    } else if (tok2.is("begincidrange")) {
      parseCidRange(tokens);
    } else {
      // The second token may be the operand of the next one, so it is kept as the new first token.
      tok1 = tok2;
      continue;
    }
    have1 = tok1.read(tokens);
  }
}

void CMap::parseCidChar(CMapTokenizer& tokens) {
  CMapToken codeToken, cid;
  while (codeToken.read(tokens) && !codeToken.is("endcidchar")) {
    // A block that ends between a code and its CID has consumed its end word or the input, so
    // there is nothing left to read here.
    if (!cid.read(tokens) || cid.is("endcidchar")) {
      reportError(errSyntaxError, -1, "Illegal entry in cidchar block in CMap");
      return;
    }
    // The digit count without the brackets also gives the code's length: "<8140>" has 4 digits and
    // is a two-byte code, while "<008140>" is a different, three-byte one.
    const int digits = codeToken.length - 2;
    unsigned code = 0;
    if (codeToken.text[0] != '<' || codeToken.text[codeToken.length - 1] != '>' || digits < 2 ||
        digits % 2 || digits > 8 || !scanHex(codeToken.text + 1, digits, &code)) {
      reportError(errSyntaxError, -1, "Illegal entry in cidchar block in CMap");
      // The CID has been read already, so the next token starts a new entry.
      continue;
    }
    if (!addCIDs(code, code, digits / 2, static_cast<unsigned>(std::atoi(cid.text))))
      reportError(errSyntaxError, -1, "Illegal entry in cidchar block in CMap");
  }
}

void CMap::parseCidRange(CMapTokenizer& tokens) {
  CMapToken startToken, endToken, cid;
  while (startToken.read(tokens) && !startToken.is("endcidrange")) {
    if (!endToken.read(tokens) || endToken.is("endcidrange") || !cid.read(tokens) ||
        cid.is("endcidrange")) {
      reportError(errSyntaxError, -1, "Illegal entry in cidrange block in CMap");
      return;
    }
    const int length = startToken.length;
    // Both ends need the same length, since one byte count serves the whole range. At most 10
    // characters means at most 8 digits, which fit in 32 bits.
    if (startToken.text[0] != '<' || endToken.text[0] != '<' || endToken.length != length ||
        length < 4 || length % 2 || length > 10)
      continue;
    const int digits = length - 2;
    unsigned start = 0, end = 0;
    if (!scanHex(startToken.text + 1, digits, &start) || !scanHex(endToken.text + 1, digits, &end))
      continue;
    if (!addCIDs(start, end, digits / 2, static_cast<unsigned>(std::atoi(cid.text))))
      reportError(errSyntaxError, -1, "Illegal entry in cidrange block in CMap");
  }
}

bool CMap::newNode(unsigned* index) {
  if (nodes_.size() >= maxNodes) return false;
  *index = static_cast<unsigned>(nodes_.size());
  nodes_.emplace_back();
  // Fresh cells are leaves with CID 0, the answer for codes that no entry maps.
  nodes_.back().fill(Cell{false, 0});
  return true;
}

// Works in blocks of 256 codes that share all bytes but the last, and so share one leaf node. For
// the two-byte range 0x20F0 to 0x2110 with first CID 100, block 0x2000 gets 100 to 115 in cells F0
// to FF, and block 0x2100 gets 116 to 132 in cells 00 to 10.
bool CMap::addCIDs(unsigned start, unsigned end, int bytes, unsigned firstCID) {
  if (start > end) return true;
  // Held in 64 bits so that the loop can step past block 0xFFFFFF00 and end; 32 bits would wrap to
  // 0.
  const unsigned long long firstBlock = start & ~0xFFu;
  const unsigned long long lastBlock = end & ~0xFFu;
  // Each block may need a node of its own: refuse a range beyond the budget at once.
  if ((lastBlock - firstBlock) / 256 + 1 > maxNodes) return false;
  const unsigned long long codes = static_cast<unsigned long long>(end - start) + 1;
  // Written as a subtraction, which cannot go below zero because codesWritten_ never passes the
  // bound.
  if (codes > maxCodesWritten - codesWritten_) return false;
  codesWritten_ += codes;
  for (unsigned long long block = firstBlock; block <= lastBlock; block += 256) {
    unsigned node = 0;
    // Goes down by the leading bytes, highest first, making nodes as needed. A one-byte code skips
    // this loop and lands in the root.
    for (int k = bytes - 1; k >= 1; --k) {
      const unsigned byte = static_cast<unsigned>(block >> (8 * k)) & 0xFF;
      if (!nodes_[node][byte].isNode) {
        unsigned made = 0;
        if (!newNode(&made)) return false;
        // Indexes nodes_ again after newNode, which may have moved the vector's storage. If this
        // cell was the leaf of a shorter code, that code's CID is lost.
        nodes_[node][byte] = Cell{true, made};
      }
      node = nodes_[node][byte].value;
    }
    const unsigned from = block == firstBlock ? (start & 0xFF) : 0;
    const unsigned to = block == lastBlock ? (end & 0xFF) : 255;
    for (unsigned c = from; c <= to; ++c) {
      Cell& cell = nodes_[node][c];
      // Longer codes already begin with these bytes; writing a CID here would cut off their
      // subtree.
      if (cell.isNode) {
        reportError(errSyntaxError, -1, "Invalid CID ({0:x} [{1:d} bytes]) in CMap",
                    static_cast<unsigned>(block), bytes);
        continue;
      }
      cell.value = firstCID + (static_cast<unsigned>(block + c) - start);
    }
  }
  return true;
}

// Merges one node of the source and, by recursion, the nodes below it. Source leaves overwrite
// leaves here, even with CID 0, so the copy has to come before this map's own entries.
void CMap::copyTree(unsigned destination, const CMap* source, unsigned from) {
  for (int i = 0; i < 256; ++i) {
    // Cell values that are node indexes count within their own map, so a subtree is rebuilt under
    // new indexes and its source index is never stored here.
    const Cell src = source->nodes_[from][i];
    if (src.isNode) {
      if (!nodes_[destination][i].isNode) {
        unsigned made = 0;
        if (!newNode(&made)) {
          reportError(errSyntaxError, -1, "Collision in usecmap");
          return;
        }
        nodes_[destination][i] = Cell{true, made};
      }
      copyTree(nodes_[destination][i].value, source, src.value);
    } else if (nodes_[destination][i].isNode) {
      // The source has a code that ends here, while this map has longer ones; the longer ones
      // stay.
      reportError(errSyntaxError, -1, "Collision in usecmap");
    } else {
      nodes_[destination][i] = src;
    }
  }
}
