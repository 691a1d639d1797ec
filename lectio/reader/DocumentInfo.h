// The DocumentInfoJson of an open document: one JSON object without whitespace holding
// the information dictionary's Title, Author, Subject, Keywords, Creator and Producer
// (when they are strings), CreationDate and ModDate in ISO 8601 form, then Version,
// PageWidth and PageHeight (the first page's size in points x 100, truncated),
// NumberOfPages, FastWebView (linearized for this very file size) and Tagged.
//
// Thread: the document's. Failure: the empty string without a cross-reference table
// or base stream; members that cannot be read are left out or answer false.
#ifndef LECTIO_READER_DOCUMENTINFO_H
#define LECTIO_READER_DOCUMENTINFO_H

#include <string>

class PdfDocument;

struct FirstPage {
  double width = 0;  // points, already exchanged for a turned page
  double height = 0;
};

std::wstring DocumentInfoJson(PdfDocument* doc, const FirstPage& firstPage, int pageCount,
                              long long fileSize);

// "D:YYYYMMDDHHmmSSOHH'mm'" as "YYYY-MM-DDTHH:mm:SS.000+HH:mm"; empty for a text of 21
// characters or fewer. The characters are taken as they stand; the sign is '-' only
// for a '-' in the date, so "Z" gives "+".
std::wstring IsoDateFromPdfDate(const std::wstring& date);

// Appends text as a JSON string in quotes.
void AppendJsonString(std::wstring& out, const std::wstring& text);

#endif  // LECTIO_READER_DOCUMENTINFO_H
