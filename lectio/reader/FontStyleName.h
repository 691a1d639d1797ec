// A PDF font name turned into a family and a style for the installed-font search:
// "ABCDEF+Arial-BoldItalicMT" becomes "Arial" with bold and italic set.
//
// Thread: any (pure functions). Failure: none; a name without style words stays as it is.
#ifndef LECTIO_READER_FONTSTYLENAME_H
#define LECTIO_READER_FONTSTYLENAME_H

#include <string>

namespace NSFonts {
struct CFontSelectFormat;
}

namespace Lectio {

// Removes every occurrence of `word` (compared without case) from `name`, with a "-"
// directly before it; answers whether there was one.
bool RemoveStyleWord(std::wstring* name, const std::wstring& word);

// Removes a subset tag ("ABCDEF+") and the style words from `name`, and records bold and
// italic in `selection` (semibold, condensed and regular set neither).
void ParseFontStyleFromName(std::wstring* name, NSFonts::CFontSelectFormat* selection);

}  // namespace Lectio

#endif  // LECTIO_READER_FONTSTYLENAME_H
