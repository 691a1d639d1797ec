// Not part of the interface: address rules of the document-opening operations.
//
// Threads: any; the functions keep no state.
#pragma once

#include <string>

namespace NSOpenDocuments {

// The reporter page for a presentation's page address: "index.reporter.html" beside
// its "index.html" (else "index_loader.html"), with the page's "lang=" parameter; the
// address unchanged when it names neither page.
std::wstring ReporterAddress(const std::wstring& url);

}  // namespace NSOpenDocuments
