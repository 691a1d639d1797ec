/*
 * Finds the character code at the front of a byte string together with its CID, and builds, shares
 * and frees the maps that answer this. parse sends a name to the settings' cache and a stream to
 * parseStream, which first copies in the map named by the UseCMap entry. File and stream text then
 * both go through parseBody, which fills nodes_, and getCID walks nodes_ one byte per level. A
 * returned map carries a reference that the receiver gives back with decRefCount.
 */
#include "core/CMap.h"

#include <algorithm>
#include <cstdio>

#include "core/ErrorReport.h"
#include "core/GString.h"
#include "core/GlobalSettings.h"
#include "core/PdfDict.h"
#include "core/PdfObject.h"
#include "core/Stream.h"

namespace {

// CMaps read inside one another through usecmap or UseCMap; a longer chain is a
// loop (a CMap that uses itself) and stops here.
constexpr int maxUseDepth = 16;
// Per thread, because a chain of used CMaps is read on one thread's stack; loads on other threads
// must not add to its depth.
thread_local int useDepth = 0;

class UseDepthGuard {
 public:
  UseDepthGuard() { ++useDepth; }
  ~UseDepthGuard() { --useDepth; }
  UseDepthGuard(const UseDepthGuard&) = delete;
  UseDepthGuard& operator=(const UseDepthGuard&) = delete;
  static bool tooDeep() { return useDepth >= maxUseDepth; }
};

// fgetc returns the negative EOF at the end, which the tokenizer takes as the end of input.
int readFile(void* data) { return std::fgetc(static_cast<FILE*>(data)); }
int readStream(void* data) { return static_cast<Stream*>(data)->getChar(); }

}  // namespace

CMap::CMap(const GString* collection, const GString* name)
    : collection_(collection->copy()), cMapName_(name ? name->copy() : nullptr) {}

// Defined here, where GString is a complete type, as the unique_ptr members need for deletion.
CMap::~CMap() = default;

void CMap::decRefCount() {
  if (--refCount_ == 0) delete this;
}

// An embedded CMap has no name and so never matches. compare gives 0 for equal strings, hence the
// negations.
bool CMap::match(const GString* collection, const GString* name) const {
  return cMapName_ && !collection_->compare(collection) && !cMapName_->compare(name);
}

CMap* CMap::parse(const GString* collection, PdfObject* encoding) {
  if (encoding->isName()) {
    GString name(encoding->getName());
    CMap* cmap = globalSettings ? globalSettings->getCMap(collection, &name) : nullptr;
    if (!cmap)
      reportError(errSyntaxError, -1, "Unknown CMap '{0:t}' for character collection '{1:t}'",
                  &name, collection);
    return cmap;
  }
  if (encoding->isStream()) return parseStream(collection, encoding->getStream());
  reportError(errSyntaxError, -1, "Invalid Encoding in Type 0 font");
  return nullptr;
}

CMap* CMap::parseFile(const GString* collection, const GString* name) {
  FILE* file = globalSettings ? globalSettings->findCMapFile(collection, name) : nullptr;
  if (file) {
    CMap* cmap = new CMap(collection, name);
    cmap->nodes_.emplace_back();
    if (UseDepthGuard::tooDeep()) {
      reportError(errSyntaxError, -1, "Loop in usecmap at CMap '{0:t}'", name);
    } else {
      UseDepthGuard guard;
      cmap->parseBody(readFile, file);
    }
    std::fclose(file);
    return cmap;
  }
  // The built-in identities come second: a CMap file found under one of these names wins. They
  // have no nodes, so getCID goes straight to its two-byte rule.
  if (!name->compare("Identity") || !name->compare("Identity-H") ||
      !name->compare("Identity-V")) {
    CMap* cmap = new CMap(collection, name);
    cmap->isIdent_ = true;
    cmap->wMode_ = name->compare("Identity-V") ? 0 : 1;
    return cmap;
  }
  reportError(errSyntaxError, -1, "Couldn't find '{0:t}' CMap file for '{1:t}' collection", name,
              collection);
  return nullptr;
}

CMap* CMap::parseStream(const GString* collection, Stream* stream) {
  CMap* cmap = new CMap(collection, nullptr);
  cmap->nodes_.emplace_back();
  if (UseDepthGuard::tooDeep()) {
    reportError(errSyntaxError, -1, "Loop in UseCMap of an embedded CMap");
    return cmap;
  }
  UseDepthGuard guard;
  PdfDict* dict = stream->getDict();
  if (dict) {
    PdfObject use;
    dict->lookup("UseCMap", &use);
    if (!use.isNull() && !use.isNone()) {
      CMap* used = parse(collection, &use);
      if (used) {
        // Copied before the stream's own text is read, so that the stream's entries overwrite the
        // copied ones.
        cmap->takeOver(used);
        used->decRefCount();
      }
    }
    use.free();
  }
  stream->reset();
  cmap->parseBody(readStream, stream);
  stream->close();
  return cmap;
}

void CMap::useCMap(const GString* name) {
  CMap* used = globalSettings ? globalSettings->getCMap(collection_.get(), name) : nullptr;
  if (!used) return;
  takeOver(used);
  used->decRefCount();
}

void CMap::takeOver(const CMap* other) {
  isIdent_ = other->isIdent_;
  if (!other->nodes_.empty()) copyTree(0, other, 0);
}

// With the two-byte code 0x8140 mapped to CID 633, the bytes 81 40 lead from the root's cell 0x81
// to a second node, whose cell 0x40 gives 633 with used = 2. If only the byte 81 is there, the
// walk ends without a leaf and, in a map that is not an identity, the result is code 0x81, used =
// 1, CID 0. At least one byte is used, so a caller's loop moves on.
unsigned CMap::getCID(const char* bytes, int len, unsigned* code, int* used) const {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
  unsigned value = 0;
  int n = 0;
  if (!nodes_.empty()) {
    const Node* node = &nodes_[0];
    while (n < len) {
      value = value << 8 | b[n];
      const Cell& cell = (*node)[b[n]];
      ++n;
      if (!cell.isNode) {
        *code = value;
        *used = n;
        return cell.value;
      }
      node = &nodes_[cell.value];
    }
  }
  if (isIdent_ && len >= 2) {
    *code = static_cast<unsigned>(b[0]) << 8 | b[1];
    *used = 2;
    return *code;
  }
  *code = b[0];
  *used = 1;
  return 0;
}

RecentCMaps::~RecentCMaps() {
  for (CMap* cmap : slots_)
    if (cmap) cmap->decRefCount();
}

CMap* RecentCMaps::get(const GString* collection, const GString* name) {
  for (int i = 0; i < slotCount; ++i) {
    CMap* cmap = slots_[i];
    if (!cmap || !cmap->match(collection, name)) continue;
    // Moves the hit to the front and keeps the order of the others: A B C D with a hit on C
    // becomes C A B D.
    std::rotate(slots_.begin(), slots_.begin() + i, slots_.begin() + i + 1);
    cmap->incRefCount();
    return cmap;
  }
  CMap* cmap = CMap::parseFile(collection, name);
  if (!cmap) return nullptr;
  // The oldest map loses only the cache's reference; fonts that still hold it keep it alive.
  if (slots_[slotCount - 1]) slots_[slotCount - 1]->decRefCount();
  // Shifts A B C D to D A B C; the stale D in front is then overwritten by the new map.
  std::rotate(slots_.rbegin(), slots_.rbegin() + 1, slots_.rend());
  slots_[0] = cmap;
  // The creator's reference from parseFile stays with the cache, so the caller needs one of its
  // own.
  cmap->incRefCount();
  return cmap;
}
