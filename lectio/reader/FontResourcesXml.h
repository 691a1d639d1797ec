// The font resources file: beside each font file handed to a renderer that writes PDF
// itself, a small XML document of how the document defines the font (encoding and
// Differences, base font, ToUnicode map, descriptor and widths; for composite fonts the
// CMap, the descendant font, its widths and its CID-to-glyph map), so that the renderer can
// reproduce the document's encoding when it embeds the font again.
//
// Thread: the drawing thread. Failure: a font dictionary that cannot be fetched gives an
// empty document; values of unexpected types are left out.
#ifndef LECTIO_READER_FONTRESOURCESXML_H
#define LECTIO_READER_FONTRESOURCESXML_H

#include <string>

class XRefTable;
struct PdfRef;

namespace Lectio {

// The document of the font whose dictionary `fontRef` names; composite fonts (types 7 to
// 11 of the reader's font kinds) get the Type0 form.
std::wstring FontResourcesXml(XRefTable* xref, const PdfRef& fontRef, bool composite);

// The "Encoding" element of the simple-font document alone (with its "Differences"), no
// root: written beside an installed font copied for a renderer that writes PDF.
std::wstring FontEncodingXml(XRefTable* xref, const PdfRef& fontRef);

// A file beside a font file: the font file's path with its last extension (if any)
// replaced by `extension`.
std::wstring WithExtension(const std::wstring& fontPath, const wchar_t* extension);

// The file name of that document: the font file's path with its last extension replaced
// by ".enc" (simple fonts) or ".cmap" (composite fonts).
std::wstring FontResourcesPath(const std::wstring& fontPath, bool composite);

}  // namespace Lectio

#endif  // LECTIO_READER_FONTRESOURCESXML_H
