#include "PackageSurvey.h"

#include <tessel/ZipBuffer.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace NSPaperset {

namespace {

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string LocalName(const std::string& name) {
  const size_t colon = name.rfind(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

}  // namespace

void PageSourceScanner::Feed(const unsigned char* data, size_t length) {
  for (size_t i = 0; i < length; ++i) Step(data[i]);
}

void PageSourceScanner::Step(unsigned char c) {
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

void PageSourceScanner::InMarkup(unsigned char c) {
  // Comments, declarations and instructions hold no attributes.
  if (c == '!' || c == '?') {
    skipEnd_ = c == '?' ? "?>" : ">";
    recent_.assign(1, char(c));
    state_ = State::Skipped;
  } else {
    element_.assign(1, char(c));
    state_ = c == '>' ? State::Text : State::TagName;
  }
}

void PageSourceScanner::InSkipped(unsigned char c) {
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

void PageSourceScanner::InTagName(unsigned char c) {
  if (c == '>') state_ = State::Text;
  else if (IsSpace(c)) state_ = State::BetweenAttributes;
  else if (element_.size() < 64) element_ += char(c);
}

void PageSourceScanner::BetweenAttributes(unsigned char c) {
  if (c == '>') {
    state_ = State::Text;
  } else if (!IsSpace(c) && c != '/') {
    name_.assign(1, char(c));
    state_ = State::AttributeName;
  }
}

void PageSourceScanner::InAttributeName(unsigned char c) {
  if (c == '=') state_ = State::BeforeValue;
  else if (IsSpace(c)) state_ = State::BeforeEquals;
  else if (c == '>') state_ = State::Text;
  else if (name_.size() < 64) name_ += char(c);
}

void PageSourceScanner::InValue(unsigned char c) {
  if (c == quote_) {
    state_ = State::BetweenAttributes;
  } else if (pageSource_ && pageSources_.back().size() < 1024) {
    pageSources_.back() += char(c);
  }
}

void PageSourceScanner::StartValue(unsigned char quote) {
  quote_ = quote;
  pageSource_ = LocalName(name_) == "Source" && LocalName(element_) == "PageContent";
  if (pageSource_) pageSources_.emplace_back();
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

}  // namespace

PackageSurvey SurveyPackage(const std::wstring& path) {
  PackageSurvey survey;
  std::unique_ptr<CZipBuffer> zip = CZipBuffer::overFile(path);
  if (!zip || !zip->isOpen()) {
    survey.refusedArchive = zip && zip->isRefused();
    return survey;
  }
  survey.readable = true;
  std::map<std::string, uint64_t> partBytes;  // by lower-case name
  std::vector<std::pair<std::string, std::string>> listed;  // (list's part, Source)
  uint64_t largest = 0;
  for (const auto& part : Parts(zip->getPaths())) {
    PageSourceScanner scanner;
    uint64_t bytes = 0;
    for (const std::string& entry : part.second) {
      zip->readFile(entry, [&](const unsigned char* data, size_t length) {
        scanner.Feed(data, length);
        bytes += length;
        return true;
      });
    }
    partBytes[Lower(part.first)] = bytes;
    largest = std::max(largest, bytes);
    for (const std::string& source : scanner.PageSources()) listed.emplace_back(part.first, source);
  }
  for (const auto& entry : listed) {
    const auto found = partBytes.find(ResolvePart(entry.first, entry.second));
    survey.listedPageBytes += found == partBytes.end() ? largest : found->second;
  }
  return survey;
}

}  // namespace NSPaperset
