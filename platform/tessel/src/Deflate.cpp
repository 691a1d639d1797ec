/*
 * Wraps a zlib deflate stream whose buffers belong to the caller. Init must succeed before
 * Process; SetIn and SetOut then supply memory, and the GetAvail methods tell how much of it is
 * left after each call.
 */
#include "tessel/Deflate.h"

#include <zlib.h>

class CDeflate::_Private {
 public:
  z_stream stream{};
  bool running = false;
};

CDeflate::CDeflate() : m_internal(std::make_unique<_Private>()) {}

CDeflate::~CDeflate() {
  End();
}

bool CDeflate::Init(int level, int /*streamSize*/) {
  // A second Init first frees the running stream; setting buffers has to come after Init, since
  // the reset on the next line clears them.
  End();
  m_internal->stream = z_stream{};
  m_internal->running = deflateInit(&m_internal->stream, level) == Z_OK;
  return m_internal->running;
}

void CDeflate::SetIn(const unsigned char* data, unsigned int size) {
  // zlib never writes through next_in; its type predates const.
  m_internal->stream.next_in = const_cast<unsigned char*>(data);
  m_internal->stream.avail_in = data ? size : 0;
}

void CDeflate::SetOut(unsigned char* data, unsigned int size) {
  m_internal->stream.next_out = data;
  m_internal->stream.avail_out = data ? size : 0;
}

unsigned int CDeflate::GetAvailIn() const {
  return m_internal->stream.avail_in;
}
unsigned int CDeflate::GetAvailOut() const {
  return m_internal->stream.avail_out;
}

int CDeflate::Process(int flush) {
  if (!m_internal->running) return Z_STREAM_ERROR;
  return deflate(&m_internal->stream, flush);
}

void CDeflate::End() {
  if (!m_internal->running) return;
  deflateEnd(&m_internal->stream);
  m_internal->running = false;
}
