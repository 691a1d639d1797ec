// Not part of the interface: what the XPS reader checks in a package before libgxps reads
// it. It finds the path data that ends the process inside libgxps.
// libgxps stops the process (an assertion) when the abbreviated path syntax of a "Data",
// "Clip" or "Figures" attribute holds a letter that is neither a command (M L H V C Q S A
// Z F, either case) nor an exponent's "e" after a digit: "NaN", "Infinity", "x". The
// reader refuses a package holding such data before libgxps reads any of it. It also
// weighs the page lists, so that the reader knows what asking every page's size costs.
//
// Thread: any; one scanner per part. Failure: none; a package that cannot be read as a
// zip is left to libgxps, which refuses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace NSPaperset {

// Reads one part's XML in pieces of any size and notes whether an attribute with
// path data holds text libgxps cannot take. A character reference or entity in path
// data counts as such text: it could stand for any letter. On the way it collects the
// Source of every PageContent element (a page list's pages), at most 1024 bytes each.
class PathDataScanner {
 public:
  void Feed(const unsigned char* data, size_t length);
  bool Found() const { return found_; }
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
  void ValueCharacter(unsigned char c);

  State state_ = State::Text;
  std::string element_;  // the element name being read, at most 64 bytes
  std::string name_;     // the attribute name being read
  std::string skipEnd_;  // what ends a comment, declaration or instruction
  std::string recent_;   // the last characters of skipped markup
  unsigned char quote_ = 0;
  bool pathData_ = false;      // the value being read is path data
  bool firstOfValue_ = false;  // a value starting with '{' names a resource instead
  unsigned char previous_ = 0;
  bool pageSource_ = false;  // the value being read is a PageContent's Source
  bool found_ = false;
  std::vector<std::string> pageSources_;
};

// What the reader learns of a package before libgxps reads it (interleaved pieces are
// joined in order).
struct PackageSurvey {
  // A part holds path data that libgxps cannot take.
  bool fatalPathData = false;
  // The zip reader refused the archive as ambiguous; libgxps, reading forward, would read it.
  bool refusedArchive = false;
  // The bytes of page markup that parsing every listed page would read: the size of each
  // page list entry's part, summed (an entry naming no part counts as the largest part).
  uint64_t listedPageBytes = 0;
};
// A package that cannot be read as a zip gives an empty survey; libgxps then refuses it.
PackageSurvey SurveyPackage(const std::wstring& path);

}  // namespace NSPaperset
