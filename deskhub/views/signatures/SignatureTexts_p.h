// Not part of the interface: the JSON texts through which pages see certificates and
// the signatures of their document.
//
// Threads: any; the functions keep no state.
#pragma once

#include <string>
#include <vector>

class CCertificateInfo;
class COOXMLVerifier;
class CSealkit;
namespace NSFonts {
class IApplicationFonts;
}

// {"name":…,"id":…,"date":…} of a certificate's display record. The texts come from
// certificates and so from outside: each is written as a JSON string with its quotes,
// backslashes and control characters escaped.
std::string CertificateJson(const CCertificateInfo& info);

// The page's list of signatures: {"count":N, "data":[{"name","guid","date","valid",
// "image_valid","image_invalid"}…]}, in the verifier's order. Empty (not a count of
// 0) without a verifier or without signatures. Names, ids and dates come from the
// document: they are escaped as JSON strings too.
// Metafile signature lines draw their text with `fonts` (the manager's; may be null).
std::wstring SignaturesToJson(COOXMLVerifier* verifier, NSFonts::IApplicationFonts* fonts);
// The same text for a list of records; a null record is left out of the list and of
// the count.
std::wstring SignatureListJson(const std::vector<CSealkit*>& signatures,
                               NSFonts::IApplicationFonts* fonts);

// A signature line's picture for the page (base64 without line breaks): a WMF or EMF
// picture is rastered 300 pixels wide by pictor's metafile reader over `fonts` (may be null:
// the installed faces), a PNG or JPEG picture re-encoded as PNG at its own size, through two
// scratch files "IMG…" in the temporary folder, removed before the answer. Anything else is
// answered as given; an empty picture gives empty.
std::string SignatureImageToPng(const std::string& picture, NSFonts::IApplicationFonts* fonts);
