// Not part of the interface: the pieces of the two scripts the view's client serves
// itself (the fonts list and the module loader with its wrapper).
//
// Threads: any; the functions keep no state.
#pragma once

#include <string>

namespace NSLocalScripts {

// MIME type by the text after the last '.', letters lowered: js, css, png, jpg, jpeg,
// gif, tiff, ico, htm, html, json, and the font list's older copies ("AllFonts.js.1",
// "AllFonts.js.2"); empty for any other.
std::string GetMimeTypeByExtension(const std::wstring& path);
// The decimal number before the first '.' or ','; 0 when the text has neither, or
// that part is no number or out of range.
int ParseLeadingInt(const std::string& text);
// True when the url names the editors' font list script.
bool IsFontListUrl(const std::wstring& url);

// Script run before the module loader: a fetch over XMLHttpRequest for pages opened
// from disk, and the registry of module loads the native loader completes.
extern const char kRequirePrefix[];
// Script run after it: the loader's load goes through the native loader when the
// page has one.
extern const char kRequireSuffix[];

}  // namespace NSLocalScripts
