// Not part of the interface: the framing of the channel between the browser
// process and a renderer. A frame is a 32-bit little-endian length, a kind byte
// and the payload; lists and process messages are serialised with typed items.
#pragma once

#include <cef/cef_process_message.h>

#include <mutex>
#include <string>

namespace cefimpl {

enum class FrameKind : uint8_t {
  kStartup = 1,       // browser -> renderer: the start-up list
  kStartupDone = 2,   // renderer -> browser: the list as the renderer read it
  kMessage = 3,       // either way: a process message
  kControl = 4,       // either way: browser life and loads, encoded as a message
  kFrameMessage = 5,  // renderer -> browser: a process message and the frame that sent it
};

constexpr uint8_t kLastFrameKind = 5;

constexpr uint32_t kMaxFrame = 64u << 20;

enum class ReadResult { kFrame, kClosed, kBroken };

// Blocking; kClosed at a clean end of stream, kBroken for anything unreadable.
ReadResult ReadFrame(int fd, FrameKind* kind, std::string* payload);
// Serialised writes: one lock per channel so frames never interleave.
bool WriteFrame(int fd, std::mutex& writeLock, FrameKind kind, const std::string& payload);

std::string EncodeList(const CefListValue& list);
// False for truncated or malformed data.
bool DecodeList(const std::string& data, size_t* pos, CefListValue* list);
std::string EncodeMessage(const CefProcessMessage& message);
CefRefPtr<CefProcessMessage> DecodeMessage(const std::string& data);
// A 64-bit little-endian frame id, then the message.
std::string EncodeFrameMessage(int64_t frameId, const CefProcessMessage& message);
CefRefPtr<CefProcessMessage> DecodeFrameMessage(const std::string& data, int64_t* frameId);

// Frame ids cross in control messages as decimal text (64-bit); parsing is strict.
std::string FrameIdText(int64_t id);
bool ParseFrameId(const CefString& text, int64_t* id);

}  // namespace cefimpl
