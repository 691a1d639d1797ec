/*
 * Turns libdjvulibre's message-driven decoding into blocking calls: each loop checks a job's
 * status, sleeps until a message comes and drains the queue. Draining also feeds a document held
 * in memory its bytes, so without it such a load would never finish.
 */
#include "DjvuHandles_p.h"

namespace NSScanleaf {

void DjvuDocument::HandleMessages() {
  while (const ddjvu_message_t* message = ddjvu_message_peek(context.get())) {
    if (message->m_any.tag == DDJVU_NEWSTREAM && fromMemory) {
      const int stream = message->m_newstream.streamid;
      // Stream 0 is the document itself; a request for another is closed with the stop flag, so
      // its job ends instead of waiting for data.
      if (stream == 0 && !bytes.empty()) {
        ddjvu_stream_write(document.get(), 0, reinterpret_cast<const char*>(bytes.data()),
                           static_cast<unsigned long>(bytes.size()));
        ddjvu_stream_close(document.get(), 0, 0);
      } else {
        ddjvu_stream_close(document.get(), stream, 1);
      }
    }
    // Error messages are dropped: the job's status says whether it failed.
    ddjvu_message_pop(context.get());
  }
}

bool DjvuDocument::WaitForDocument() {
  HandleMessages();
  // Failed and stopped rank above DDJVU_JOB_OK, so they end the loop too.
  while (ddjvu_document_decoding_status(document.get()) < DDJVU_JOB_OK) {
    ddjvu_message_wait(context.get());
    HandleMessages();
  }
  return ddjvu_document_decoding_status(document.get()) == DDJVU_JOB_OK;
}

bool DjvuDocument::PageInfo(int page, ddjvu_pageinfo_t* info) {
  ddjvu_status_t status;
  // Asked again after each wake-up, as info is filled only once the status is OK.
  while ((status = ddjvu_document_get_pageinfo(document.get(), page, info)) < DDJVU_JOB_OK) {
    ddjvu_message_wait(context.get());
    HandleMessages();
  }
  HandleMessages();
  return status == DDJVU_JOB_OK;
}

PageHandle DjvuDocument::DecodePage(int page) {
  PageHandle handle(ddjvu_page_create_by_pageno(document.get(), page));
  if (!handle) return nullptr;
  while (ddjvu_page_decoding_status(handle.get()) < DDJVU_JOB_OK) {
    ddjvu_message_wait(context.get());
    HandleMessages();
  }
  HandleMessages();
  if (ddjvu_page_decoding_status(handle.get()) != DDJVU_JOB_OK) return nullptr;
  return handle;
}

}  // namespace NSScanleaf
