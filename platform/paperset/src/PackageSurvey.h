// Not part of the interface: what the XPS reader learns of a package before its worker
// opens it. The package must read as a zip (so an archive the zip reader refuses, such as
// one whose entries disagree with its directory, is refused before libgxps sees it), and
// its page lists are weighed, so that the reader knows what asking every page's size costs.
// Only the parts the package's own structure reaches are read (its relationships' fixed
// representation, the documents that sequence names, their page lists and pages), each
// once, naming work is bounded by the package's size, and what is decoded and kept by
// fixed budgets: a hostile package costs the main process little.
//
// Thread: any; one scanner per part. Failure: none; a package that cannot be read as a
// zip gives a survey that says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace NSPaperset {

// Reads one part's XML in pieces of any size and hands over the value of each of the
// `attributes` of each `element` (local names), at most kLongestValue bytes of it (a
// longer one is cut there), with the number of the start tag it sits on (so that the
// values of one element can be told apart).
class ReferenceScanner {
 public:
  static constexpr size_t kLongestValue = 1024;
  using Sink =
      std::function<void(size_t tag, const std::string& attribute, const std::string& value)>;
  ReferenceScanner(std::string element, std::vector<std::string> attributes, Sink sink)
      : wantedElement_(std::move(element)), wantedAttributes_(std::move(attributes)),
        sink_(std::move(sink)) {}
  void Feed(const unsigned char* data, size_t length);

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

  const std::string wantedElement_;
  const std::vector<std::string> wantedAttributes_;
  const Sink sink_;
  State state_ = State::Text;
  size_t tags_ = 0;      // start tags met
  std::string element_;  // the element name being read, at most 64 bytes
  std::string name_;     // the attribute name being read
  std::string skipEnd_;  // what ends a comment, declaration or instruction
  std::string recent_;   // the last characters of skipped markup
  std::string value_;    // the wanted value being read
  unsigned char quote_ = 0;
  bool wanted_ = false;  // the value being read is a wanted one
};

// What the survey may decode from the package (parts scanned and parts weighed) and what
// bytes of names it may keep for its look-ups, whatever the package says; past either the
// page lists weigh UINT64_MAX and the survey stops.
constexpr uint64_t kSurveyMostBytesDecoded = uint64_t(32) << 20;
constexpr uint64_t kSurveyMostNameBytesKept = uint64_t(4) << 20;

// What the reader learns of a package before libgxps reads it (interleaved pieces are
// joined in order).
struct PackageSurvey {
  // The zip reader read the package.
  bool readable = false;
  // The zip reader refused the archive as ambiguous; libgxps, reading forward, would read it.
  bool refusedArchive = false;
  // Two parts whose names differ only in case (A-Z against a-z): the survey, matching names
  // without case, and libgxps could take different parts for one name. Nothing is weighed.
  bool caseTwins = false;
  // The bytes of page markup that parsing every listed page would read: the size of each
  // page list entry's part, summed (an entry naming no part counts as the largest part).
  // Past the naming bound, an entry counts as the largest part; when a sequence or document
  // cannot be followed (or a name is too long to), the lists weigh UINT64_MAX.
  uint64_t listedPageBytes = 0;
  // The work done, for those who check its bound: parts read for their references, values
  // handed over by them, and bytes of part names put together to resolve those values.
  uint64_t partsScanned = 0;
  uint64_t referencesSeen = 0;
  uint64_t nameBytesResolved = 0;
  // Bytes decoded from the package, and bytes of names kept for look-ups (summed, so at
  // least what was held at once).
  uint64_t bytesDecoded = 0;
  uint64_t nameBytesKept = 0;
};
PackageSurvey SurveyPackage(const std::wstring& path);

}  // namespace NSPaperset
