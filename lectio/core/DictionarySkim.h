// A quick reading of an indirect object written as a plain dictionary: which of a few
// wanted keys it holds at its top level, and the name each of them holds when its value
// is a name. Walks over thousands of objects (a form's field tree) use it to learn what
// they need without building every object; the answer is the same as the parser's, or
// none at all.
//
// It answers only for text it reads exactly as PdfLexer and PdfParser do: the header
// "num gen obj", one dictionary, "endobj" (or the dictionary alone, as an object stream
// holds it), with white space, names without "#" escapes,
// plain numbers, references, literal and hex strings, true, false, null, and arrays and
// dictionaries nested at most kMaxSkimDepth deep. Comments, other keywords, damaged
// tokens, a stream, a wanted key given twice, or text that runs past the bytes given get
// no answer, and the caller parses the object as usual.
//
// Ownership: the entries point into the caller's bytes. Thread: any. Failure: none (no
// answer is not an error, and nothing is reported).
#ifndef LECTIO_CORE_DICTIONARYSKIM_H
#define LECTIO_CORE_DICTIONARYSKIM_H

#include <cstddef>
#include <string_view>

constexpr int kMaxSkimDepth = 32;
// Keys asked for at once; more are refused.
constexpr int kMaxSkimWanted = 8;

struct SkimmedEntry {
  enum Kind { absent, nameValue, otherValue };
  Kind kind = absent;
  std::string_view name;  // the name's bytes, when kind is nameValue
};

enum class SkimResult {
  answered,   // entries[i] tells what the dictionary holds under wanted[i]
  refused,    // not a plainly written dictionary: parse the object
  truncated,  // the bytes end before the object does
};

// Reads object num gen from the start of bytes.
SkimResult skimDictionary(const char* bytes, size_t length, int num, int gen,
                          const char* const* wanted, int wantedCount, SkimmedEntry* entries);
// Reads a dictionary alone, as an object stream holds its members (no header, no
// "endobj"; what follows the dictionary is not read). The end of the bytes ends the data.
SkimResult skimStoredDictionary(const char* bytes, size_t length, const char* const* wanted,
                                int wantedCount, SkimmedEntry* entries);

#endif  // LECTIO_CORE_DICTIONARYSKIM_H
