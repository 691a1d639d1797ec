/*
 * Turns messages into bytes for a stream socket and back. A frame is a 4-byte length, one byte of
 * kind and the payload; a payload made by EncodeFrameMessage holds a frame id, the message's name
 * and its argument list. The decoders read the parts in the order the encoders wrote them, moving
 * one position along and refusing data that ends early. Writers share a lock, while ReadFrame
 * takes none, so a descriptor needs a single reader.
 */
#include "channel_p.h"

#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace cefimpl {
namespace {

// A stream may hand over fewer bytes than asked, hence the loop. cleanEnd becomes true only when
// the peer closed before the first byte.
bool ReadExact(int fd, char* out, size_t n, bool* cleanEnd) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = read(fd, out + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      *cleanEnd = r == 0 && done == 0;
      return false;
    }
    done += static_cast<size_t>(r);
  }
  return true;
}

void PutU32(std::string& out, uint32_t v) {
  // Lowest byte first, whatever the machine's order: 258 is written as 2, 1, 0, 0.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool GetU32(const std::string& in, size_t* pos, uint32_t* v) {
  if (*pos > in.size() || in.size() - *pos < 4) return false;
  *v = 0;
  for (int i = 0; i < 4; ++i)
    *v |= static_cast<uint32_t>(static_cast<uint8_t>(in[*pos + i])) << (8 * i);
  *pos += 4;
  return true;
}

void PutText(std::string& out, const std::string& text) {
  PutU32(out, static_cast<uint32_t>(text.size()));
  out += text;
}

bool GetText(const std::string& in, size_t* pos, std::string* text) {
  uint32_t n = 0;
  // The length is compared with what remains instead of being added to the position, so a huge
  // value cannot wrap around.
  if (!GetU32(in, pos, &n) || in.size() - *pos < n) return false;
  *text = in.substr(*pos, n);
  *pos += n;
  return true;
}

}  // namespace

ReadResult ReadFrame(int fd, FrameKind* kind, std::string* payload) {
  char header[5];
  bool cleanEnd = false;
  if (!ReadExact(fd, header, 5, &cleanEnd))
    return cleanEnd ? ReadResult::kClosed : ReadResult::kBroken;
  std::string h(header, 4);
  size_t pos = 0;
  uint32_t length = 0;
  GetU32(h, &pos, &length);
  uint8_t k = static_cast<uint8_t>(header[4]);
  // Checked before the payload is allocated, so a bad length cannot claim more than kMaxFrame.
  if (length > kMaxFrame || k < 1 || k > kLastFrameKind) return ReadResult::kBroken;
  payload->assign(length, '\0');
  // An end of the stream here is a break even before the first byte, because the header promised
  // more. The kind is set only for a complete frame.
  if (length && !ReadExact(fd, payload->data(), length, &cleanEnd)) return ReadResult::kBroken;
  *kind = static_cast<FrameKind>(k);
  return ReadResult::kFrame;
}

bool WriteFrame(int fd, std::mutex& writeLock, FrameKind kind, const std::string& payload) {
  // The peer refuses a larger frame as a broken channel; it is never sent.
  if (payload.size() > kMaxFrame) return false;
  std::string frame;
  PutU32(frame, static_cast<uint32_t>(payload.size()));
  frame += static_cast<char>(kind);
  frame += payload;
  // Held for the whole loop: send may take only part of a frame, and bytes of another thread in
  // between would make the peer misread everything after.
  std::lock_guard<std::mutex> guard(writeLock);
  size_t done = 0;
  while (done < frame.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE, which by default
    // ends the process.
    ssize_t w = send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

std::string EncodeList(const CefListValue& list) {
  std::string out;
  PutU32(out, static_cast<uint32_t>(list.GetSize()));
  for (size_t i = 0; i < list.GetSize(); ++i) {
    CefValueType type = list.GetType(i);
    out += static_cast<char>(type);
    switch (type) {
      case VTYPE_BOOL:
        out += list.GetBool(i) ? '\1' : '\0';
        break;
      case VTYPE_INT:
        PutU32(out, static_cast<uint32_t>(list.GetInt(i)));
        break;
      case VTYPE_DOUBLE: {
        double d = list.GetDouble(i);
        char raw[8];
        // Copied in the machine's own byte order, unlike the integers, so both ends must share it.
        std::memcpy(raw, &d, 8);
        out.append(raw, 8);
        break;
      }
      case VTYPE_STRING:
        PutText(out, list.GetString(i).ToString());
        break;
      default:
        break;
    }
  }
  return out;
}

bool DecodeList(const std::string& data, size_t* pos, CefListValue* list) {
  uint32_t count = 0;
  // Each element takes at least its type byte, so a count above the data's size cannot be true.
  if (!GetU32(data, pos, &count) || count > data.size()) return false;
  list->Clear();
  for (uint32_t i = 0; i < count; ++i) {
    if (*pos >= data.size()) return false;
    auto type = static_cast<uint8_t>(data[(*pos)++]);
    uint32_t v = 0;
    std::string text;
    switch (type) {
      case VTYPE_NULL:
        list->SetNull(i);
        break;
      case VTYPE_BOOL:
        if (*pos >= data.size()) return false;
        list->SetBool(i, data[(*pos)++] != 0);
        break;
      case VTYPE_INT:
        if (!GetU32(data, pos, &v)) return false;
        list->SetInt(i, static_cast<int>(v));
        break;
      case VTYPE_DOUBLE: {
        if (data.size() - *pos < 8) return false;
        double d;
        std::memcpy(&d, data.data() + *pos, 8);
        *pos += 8;
        list->SetDouble(i, d);
        break;
      }
      case VTYPE_STRING:
        if (!GetText(data, pos, &text)) return false;
        list->SetString(i, CefString(text));
        break;
      default:
        return false;
    }
  }
  return true;
}

std::string EncodeMessage(const CefProcessMessage& message) {
  std::string out;
  PutText(out, message.GetName().ToString());
  out += EncodeList(*message.GetArgumentList());
  return out;
}

CefRefPtr<CefProcessMessage> DecodeMessage(const std::string& data) {
  size_t pos = 0;
  std::string name;
  if (!GetText(data, &pos, &name)) return nullptr;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  // Leftover bytes are refused too: a message has to fill its data exactly.
  if (!DecodeList(data, &pos, message->GetArgumentList().get()) || pos != data.size())
    return nullptr;
  return message;
}

std::string FrameIdText(int64_t id) {
  return std::to_string(id);
}

bool ParseFrameId(const CefString& text, int64_t* id) {
  std::string digits = text.ToString();
  bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.erase(0, 1);
  // 18 digits always fit into an int64_t, so the sum below cannot overflow. On failure *id is left
  // as it was.
  if (digits.empty() || digits.size() > 18 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  int64_t value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  *id = negative ? -value : value;
  return true;
}

std::string EncodeFrameMessage(int64_t frameId, const CefProcessMessage& message) {
  std::string out;
  // Split as an unsigned value, low half first: -1 travels as two words of 0xFFFFFFFF and is read
  // back as -1.
  auto id = static_cast<uint64_t>(frameId);
  PutU32(out, static_cast<uint32_t>(id & 0xFFFFFFFFu));
  PutU32(out, static_cast<uint32_t>(id >> 32));
  out += EncodeMessage(message);
  return out;
}

CefRefPtr<CefProcessMessage> DecodeFrameMessage(const std::string& data, int64_t* frameId) {
  size_t pos = 0;
  uint32_t low = 0, high = 0;
  if (!GetU32(data, &pos, &low) || !GetU32(data, &pos, &high)) return nullptr;
  *frameId = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
  return DecodeMessage(data.substr(pos));
}

}  // namespace cefimpl
