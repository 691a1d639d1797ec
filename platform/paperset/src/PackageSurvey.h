// Not part of the interface: what the XPS reader learns of a package before its worker
// opens it. The package must read as a zip (so an archive the zip reader refuses, such as
// one whose entries disagree with its directory, is refused before libgxps sees it), and
// its page lists are weighed, so that the reader knows what asking every page's size costs.
//
// Thread: any; one scanner per part. Failure: none; a package that cannot be read as a
// zip gives a survey that says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace NSPaperset {

// Reads one part's XML in pieces of any size and collects the Source of every
// PageContent element (a page list's pages), at most 1024 bytes each.
class PageSourceScanner {
 public:
  void Feed(const unsigned char* data, size_t length);
  const std::vector<std::string>& PageSources() const { return pageSources_; }

 private:
  enum class State { Text, Markup, Skipped, TagName, BetweenAttributes, AttributeName,
                     BeforeEquals, BeforeValue, Value };
  void Step(unsigned char c);
  // One step for each state that needs more than a line.
  void InMarkup(unsigned char c);
  void InSkipped(unsigned char c);
  void InTagName(unsigned char c);
  void BetweenAttributes(unsigned char c);
  void InAttributeName(unsigned char c);
  void InValue(unsigned char c);
  void StartValue(unsigned char quote);

  State state_ = State::Text;
  std::string element_;  // the element name being read, at most 64 bytes
  std::string name_;     // the attribute name being read
  std::string skipEnd_;  // what ends a comment, declaration or instruction
  std::string recent_;   // the last characters of skipped markup
  unsigned char quote_ = 0;
  bool pageSource_ = false;  // the value being read is a PageContent's Source
  std::vector<std::string> pageSources_;
};

// What the reader learns of a package before libgxps reads it (interleaved pieces are
// joined in order).
struct PackageSurvey {
  // The zip reader read the package.
  bool readable = false;
  // The zip reader refused the archive as ambiguous; libgxps, reading forward, would read it.
  bool refusedArchive = false;
  // The bytes of page markup that parsing every listed page would read: the size of each
  // page list entry's part, summed (an entry naming no part counts as the largest part).
  uint64_t listedPageBytes = 0;
};
PackageSurvey SurveyPackage(const std::wstring& path);

}  // namespace NSPaperset
