#include "PackageSurvey.h"

#include <tessel/ZipBuffer.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

namespace NSPaperset {

namespace {

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string LocalName(const std::string& name) {
  const size_t colon = name.rfind(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

}  // namespace

void ReferenceScanner::Feed(const unsigned char* data, size_t length) {
  for (size_t i = 0; i < length; ++i) Step(data[i]);
}

void ReferenceScanner::Step(unsigned char c) {
  switch (state_) {
    case State::Text:
      if (c == '<') state_ = State::Markup;
      return;
    case State::Markup: return InMarkup(c);
    case State::Skipped: return InSkipped(c);
    case State::TagName: return InTagName(c);
    case State::BetweenAttributes: return BetweenAttributes(c);
    case State::AttributeName: return InAttributeName(c);
    case State::BeforeEquals:
      if (c == '=') state_ = State::BeforeValue;
      else if (c == '>') state_ = State::Text;
      return;
    case State::BeforeValue:
      if (c == '"' || c == '\'') StartValue(c);
      else if (c == '>') state_ = State::Text;
      return;
    case State::Value: return InValue(c);
  }
}

void ReferenceScanner::InMarkup(unsigned char c) {
  // Comments, declarations and instructions hold no attributes.
  if (c == '!' || c == '?') {
    skipEnd_ = c == '?' ? "?>" : ">";
    recent_.assign(1, char(c));
    state_ = State::Skipped;
  } else {
    ++tags_;
    element_.assign(1, char(c));
    state_ = c == '>' ? State::Text : State::TagName;
  }
}

void ReferenceScanner::InSkipped(unsigned char c) {
  recent_ += char(c);
  if (recent_ == "!--") skipEnd_ = "-->";
  if (recent_ == "![CDATA[") skipEnd_ = "]]>";
  if (recent_.size() > skipEnd_.size() &&
      recent_.compare(recent_.size() - skipEnd_.size(), skipEnd_.size(), skipEnd_) == 0) {
    state_ = State::Text;
  } else if (recent_.size() > 64) {
    recent_.erase(0, recent_.size() - 16);
  }
}

void ReferenceScanner::InTagName(unsigned char c) {
  if (c == '>') state_ = State::Text;
  else if (IsSpace(c)) state_ = State::BetweenAttributes;
  else if (element_.size() < 64) element_ += char(c);
}

void ReferenceScanner::BetweenAttributes(unsigned char c) {
  if (c == '>') {
    state_ = State::Text;
  } else if (!IsSpace(c) && c != '/') {
    name_.assign(1, char(c));
    state_ = State::AttributeName;
  }
}

void ReferenceScanner::InAttributeName(unsigned char c) {
  if (c == '=') state_ = State::BeforeValue;
  else if (IsSpace(c)) state_ = State::BeforeEquals;
  else if (c == '>') state_ = State::Text;
  else if (name_.size() < 64) name_ += char(c);
}

void ReferenceScanner::InValue(unsigned char c) {
  if (c == quote_) {
    state_ = State::BetweenAttributes;
    if (wanted_) sink_(tags_, LocalName(name_), value_);
  } else if (wanted_ && value_.size() < kLongestValue) {
    value_ += char(c);
  }
}

void ReferenceScanner::StartValue(unsigned char quote) {
  quote_ = quote;
  const std::string attribute = LocalName(name_);
  wanted_ = LocalName(element_) == wantedElement_ &&
            std::find(wantedAttributes_.begin(), wantedAttributes_.end(), attribute) !=
                wantedAttributes_.end();
  value_.clear();
  state_ = State::Value;
}

namespace {

// "[3].piece" gives 3 and "[3].last.piece" gives 3; anything else -1.
long PieceNumber(const std::string& leaf) {
  if (leaf.size() < 4 || leaf[0] != '[') return -1;
  char* end = nullptr;
  const long n = std::strtol(leaf.c_str() + 1, &end, 10);
  if (end == leaf.c_str() + 1 || n < 0) return -1;
  const std::string rest(end);
  return rest == "].piece" || rest == "].last.piece" ? n : -1;
}

// Each part with the entries that hold it: one entry, or its pieces in order.
std::map<std::string, std::vector<std::string>> Parts(const std::vector<std::string>& entries) {
  std::map<std::string, std::vector<std::pair<long, std::string>>> pieces;
  std::map<std::string, std::vector<std::string>> parts;
  for (const std::string& entry : entries) {
    const size_t slash = entry.rfind('/');
    const long n = slash == std::string::npos ? -1 : PieceNumber(entry.substr(slash + 1));
    if (n < 0) parts[entry].push_back(entry);
    else pieces[entry.substr(0, slash)].emplace_back(n, entry);
  }
  for (auto& part : pieces) {
    std::sort(part.second.begin(), part.second.end());
    for (const auto& piece : part.second) parts[part.first].push_back(piece.second);
  }
  return parts;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// The part a page list's Source names, relative to the list's part; lower case.
std::string ResolvePart(const std::string& listPart, const std::string& source) {
  std::vector<std::string> segments;
  std::string path = source;
  if (!path.empty() && path[0] == '/') {
    path.erase(0, 1);
  } else {
    const size_t slash = listPart.rfind('/');
    if (slash != std::string::npos) path = listPart.substr(0, slash + 1) + path;
  }
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string joined;
  for (const std::string& segment : segments) joined += (joined.empty() ? "" : "/") + segment;
  return Lower(joined);
}

// Follows the package's structure from its relationships to its pages, reading each part
// at most once for each role.
class Surveyor {
 public:
  Surveyor(CZipBuffer& zip, uint64_t fileBytes, PackageSurvey& survey)
      : zip_(zip), survey_(survey), nameBudget_(8 * fileBytes + (1u << 20)) {
    for (auto& part : Parts(zip.getPaths()))
      if (!parts_.emplace(Lower(part.first), std::move(part.second)).second)
        survey_.caseTwins = true;
  }

  void Run() {
    if (survey_.caseTwins) return;
    std::set<std::string> sequences, documents;
    ScanRelationships(sequences);
    for (const std::string& sequence : sequences)
      ScanNames(sequence, "DocumentReference", documents);
    for (const std::string& document : documents) WeighPageList(document);
    // Page lists that could not be reached, or only past a budget, cannot be weighed.
    if (lost_ || over_ || sequences.empty()) survey_.listedPageBytes = UINT64_MAX;
  }

 private:
  // Counts decoded bytes against the budget; false past it.
  bool Decoded(size_t length) {
    survey_.bytesDecoded += length;
    if (survey_.bytesDecoded > kSurveyMostBytesDecoded) over_ = true;
    return !over_;
  }

  // Counts a name kept against the budget; false past it.
  bool Kept(const std::string& name) {
    survey_.nameBytesKept += name.size() + 1;
    if (survey_.nameBytesKept > kSurveyMostNameBytesKept) over_ = true;
    return !over_;
  }

  // Reads the part through a scanner; false when the package has no such part or the
  // survey is past a budget.
  bool Scan(const std::string& part, ReferenceScanner& scanner) {
    const auto found = parts_.find(part);
    if (found == parts_.end() || over_) return false;
    ++survey_.partsScanned;
    for (const std::string& entry : found->second)
      zip_.readFile(entry, [&](const unsigned char* data, size_t length) {
        if (Decoded(length)) scanner.Feed(data, length);
        return !over_;
      });
    return true;
  }

  // The part a reference from `base` names, lower case; empty past the naming bound.
  std::string Resolve(const std::string& base, const std::string& reference) {
    const uint64_t cost = base.size() + reference.size() + 1;
    if (survey_.nameBytesResolved + cost > nameBudget_) return std::string();
    survey_.nameBytesResolved += cost;
    return ResolvePart(base, reference);
  }

  // The fixed representations the package's relationships name.
  void ScanRelationships(std::set<std::string>& into) {
    size_t tag = 0;
    std::string type, target;
    const auto take = [&] {
      if (EndsWith(type, "/fixedrepresentation") && !target.empty()) Add(into, "", target);
      type.clear();
      target.clear();
    };
    ReferenceScanner scanner("Relationship", {"Type", "Target"},
                             [&](size_t at, const std::string& attribute, const std::string& value) {
                               if (at != tag) take();
                               tag = at;
                               (attribute == "Type" ? type : target) = value;
                             });
    Scan("_rels/.rels", scanner);
    take();
  }

  // The parts the `element`s of a part name in their Source.
  void ScanNames(const std::string& part, const char* element, std::set<std::string>& into) {
    std::set<std::string> seen;  // each value resolved once
    ReferenceScanner scanner(element, {"Source"},
                             [&](size_t, const std::string&, const std::string& value) {
                               if (!over_ && !seen.count(value) && Kept(value)) {
                                 seen.insert(value);
                                 Add(into, part, value);
                               }
                             });
    Scan(part, scanner);
  }

  // A reference cut by the scanner names a part that cannot be followed.
  void Add(std::set<std::string>& into, const std::string& base, const std::string& reference) {
    const std::string part =
        reference.size() < ReferenceScanner::kLongestValue ? Resolve(base, reference) : "";
    if (part.empty()) lost_ = true;
    else if (!into.count(part) && Kept(part)) into.insert(part);
  }

  // Adds the bytes of the list's pages, each entry counting as the most its Sources name.
  void WeighPageList(const std::string& list) {
    std::map<std::string, uint64_t> weights;  // by Source value
    size_t tag = 0;
    uint64_t entry = 0;
    const auto take = [&] {
      survey_.listedPageBytes += entry;
      entry = 0;
    };
    ReferenceScanner scanner("PageContent", {"Source"},
                             [&](size_t at, const std::string&, const std::string& value) {
                               if (at != tag) take();
                               tag = at;
                               ++survey_.referencesSeen;
                               auto found = weights.find(value);
                               if (found == weights.end()) {
                                 if (over_ || !Kept(value)) return;
                                 found = weights.emplace(value, PageWeight(list, value)).first;
                               }
                               entry = std::max(entry, found->second);
                             });
    Scan(list, scanner);
    take();
  }

  uint64_t PageWeight(const std::string& list, const std::string& source) {
    const std::string part = Resolve(list, source);
    return parts_.count(part) ? PartBytes(part) : Largest();
  }

  // The part's size, read once.
  uint64_t PartBytes(const std::string& part) {
    const auto known = bytes_.find(part);
    if (known != bytes_.end()) return known->second;
    uint64_t bytes = 0;
    for (const std::string& entry : parts_[part])
      zip_.readFile(entry, [&](const unsigned char*, size_t length) {
        bytes += length;
        return Decoded(length);
      });
    return bytes_[part] = bytes;
  }

  // An entry naming no part (or past the bound) may name any: it counts as the largest.
  uint64_t Largest() {
    if (!largest_) {
      largest_ = 0;
      for (auto part = parts_.begin(); part != parts_.end() && !over_; ++part)
        largest_ = std::max(*largest_, PartBytes(part->first));
    }
    return *largest_;
  }

  static bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  }

  CZipBuffer& zip_;
  PackageSurvey& survey_;
  const uint64_t nameBudget_;
  std::map<std::string, std::vector<std::string>> parts_;  // by lower-case name
  std::map<std::string, uint64_t> bytes_;
  std::optional<uint64_t> largest_;
  bool lost_ = false;  // a reference to a sequence or document was not followed
  bool over_ = false;  // past a budget: what was read stands for nothing
};

}  // namespace

PackageSurvey SurveyPackage(const std::wstring& path) {
  PackageSurvey survey;
  std::unique_ptr<CZipBuffer> zip = CZipBuffer::overFile(path);
  if (!zip || !zip->isOpen()) {
    survey.refusedArchive = zip && zip->isRefused();
    return survey;
  }
  survey.readable = true;
  std::error_code error;
  const uintmax_t fileBytes = std::filesystem::file_size(std::filesystem::path(path), error);
  Surveyor(*zip, error ? 0 : uint64_t(fileBytes), survey).Run();
  return survey;
}

}  // namespace NSPaperset
