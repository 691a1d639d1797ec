// Not part of the interface: owners of libdjvulibre's handles and the waits on its
// decoding threads, for the DjVu reader.
#pragma once

#include <libdjvu/ddjvuapi.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace NSScanleaf {

struct ContextRelease {
  void operator()(ddjvu_context_t* context) const { ddjvu_context_release(context); }
};
struct JobRelease {
  void operator()(ddjvu_document_t* document) const { ddjvu_document_release(document); }
  void operator()(ddjvu_page_t* page) const { ddjvu_page_release(page); }
};
struct FormatRelease {
  void operator()(ddjvu_format_t* format) const { ddjvu_format_release(format); }
};

using ContextHandle = std::unique_ptr<ddjvu_context_t, ContextRelease>;
using DocumentHandle = std::unique_ptr<ddjvu_document_t, JobRelease>;
using PageHandle = std::unique_ptr<ddjvu_page_t, JobRelease>;
using FormatHandle = std::unique_ptr<ddjvu_format_t, FormatRelease>;

// One open document: the decoder's context, the document and, for a document read from
// memory, its bytes, which the decoder asks for through its messages.
struct DjvuDocument {
  ContextHandle context;
  DocumentHandle document;
  std::vector<uint8_t> bytes;
  bool fromMemory = false;

  // Answers the decoder's queued messages: the bytes for the main stream of a document
  // from memory, a refusal for any other stream (the files of an indirect document).
  void HandleMessages();
  // Waits until the decoder has the document's directory; false when it failed.
  bool WaitForDocument();
  // The page's information, waiting for the decoder to read it; false when it cannot.
  bool PageInfo(int page, ddjvu_pageinfo_t* info);
  // The page decoded, or null when its data is damaged.
  PageHandle DecodePage(int page);
};

}  // namespace NSScanleaf
