/*
 * Wraps stdio, path and text conversion calls for the reader, giving failures back as null, -1, a
 * short count or an empty string. Path functions build their result in a std::string or filesystem
 * path before writing it into the caller's GString. The two directions of UTF-8 conversion each
 * work on one 16-bit unit at a time, so surrogates are not paired.
 */
#include "core/FileHelpers.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdio_ext.h>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <system_error>

#include <tessel/RegularFile.h>

#include "core/GString.h"
#include "core/UnicodeConversion.h"

namespace {

bool isContinuation(unsigned char b) {
  return (b & 0xc0) == 0x80;
}

// Bytes of one UTF-16 unit as utf8ToUtf16 reads them at p.
int unitLength(const unsigned char* p) {
  // The tests run left to right and stop at the first mismatch. A terminating NUL is no
  // continuation byte, so a sequence cut short at the end of the string is never read past it.
  if ((p[0] & 0xe0) == 0xc0 && isContinuation(p[1])) return 2;
  if ((p[0] & 0xf0) == 0xe0 && isContinuation(p[1]) && isContinuation(p[2])) return 3;
  return 1;
}

unsigned short unitValue(const unsigned char* p, int length) {
  // For C3 A9 this gives (3 << 6) | 0x29 = 0xE9; the three bytes E2 82 AC give 0x2000 | 0x80 |
  // 0x2C = 0x20AC.
  if (length == 2) return static_cast<unsigned short>(((p[0] & 0x1f) << 6) | (p[1] & 0x3f));
  if (length == 3) {
    return static_cast<unsigned short>(((p[0] & 0x0f) << 12) | ((p[1] & 0x3f) << 6) |
                                       (p[2] & 0x3f));
  }
  return p[0];
}

void appendUtf8Unit(GString* out, unsigned u) {
  char bytes[4];
  out->append(bytes, encodeUtf8(u, bytes, 4));
}

void replaceWith(GString* s, const std::string& text) {
  s->clear();
  s->append(text.data(), static_cast<int>(text.size()));
}

}  // namespace

FILE* openFileUtf8(const char* name, const char* mode) {
  char cutMode[8] = {0};
  // strncpy may leave out the terminator; the eighth byte, zeroed above, supplies it.
  std::strncpy(cutMode, mode, 7);
  // A file opened to be read is a regular one: a FIFO would block the open, a device (/dev/zero)
  // would read without end.
  if (cutMode[0] == 'r') return NSFile::OpenRegularFile(name, cutMode);
  return std::fopen(name, cutMode);
}

void resolveShortcut(unsigned short*, int) {}

char* readLine(char* buffer, int size, FILE* file) {
  if (size <= 0) return nullptr;
  int n = 0;
  while (n < size - 1) {
    const int c = std::fgetc(file);
    if (c == EOF) break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
    if (c == '\r') {
      const int next = std::fgetc(file);
      // When the buffer has no room for the LF, it goes back to the file and the next call returns
      // it as a line of its own.
      if (next == '\n' && n < size - 1) {
        buffer[n++] = '\n';
      } else if (next != EOF) {
        std::ungetc(next, file);
      }
      break;
    }
  }
  if (n == 0) return nullptr;
  buffer[n] = '\0';
  return buffer;
}

int fileSeek(FILE* file, int offset, int whence) {
  return std::fseek(file, offset, whence);
}

size_t fileReadAt(FILE* file, long long offset, char* buffer, size_t size) {
  if (offset < 0) return 0;
  // Bytes written through the stream and still in its buffer must reach the file first.
  if (__fpending(file) > 0 && std::fflush(file) != 0) return 0;
  size_t got = 0;
  while (got < size) {
    const ssize_t n = pread(fileno(file), buffer + got, size - got, static_cast<off_t>(offset) +
                                                                        static_cast<off_t>(got));
    // An interrupted call is repeated; any other error ends the loop and the bytes already read
    // are still returned.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

int fileTell(FILE* file) {
  const long pos = std::ftell(file);
  // Offsets above 0x7fffffff do not fit the int result and count as failure.
  return pos < 0 || pos > 0x7fffffffL ? -1 : static_cast<int>(pos);
}

GString* homeFolder() {
  const char* home = std::getenv("HOME");
  return new GString(home ? home : ".");
}

GString* joinPath(GString* dir, const char* name) {
  std::string joined(dir->cstr(), static_cast<size_t>(dir->length()));
  joined += '/';
  joined += name;
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(joined, error);
  // The callers need a usable path; the plain join is the best we have then.
  replaceWith(dir, error ? joined : full.lexically_normal().string());
  return dir;
}

GString* dirPart(const GString* path) {
  const char* s = path->cstr();
  const int n = path->length();
  // Each separator gets its own pass, so a '/' anywhere wins over a later '\\'. "/x" gives an
  // empty string, because the slash itself is dropped, while "C:x" keeps its colon and gives "C:".
  for (int i = n - 1; i >= 0; --i)
    if (s[i] == '/') return new GString(s, i);
  for (int i = n - 1; i >= 0; --i)
    if (s[i] == '\\') return new GString(s, i);
  for (int i = n - 1; i >= 0; --i)
    if (s[i] == ':') return new GString(s, i + 1);
  return new GString();
}

void fullPath(GString* path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(
      std::string(path->cstr(), static_cast<size_t>(path->length())), error);
  replaceWith(path, error ? std::string() : full.lexically_normal().string());
}

void utf8ToUtf16(const char* utf8, unsigned short* out, int count) {
  if (count <= 0) return;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
  int n = 0;
  // Stopping at count - 1 keeps one place for the closing 0; with count 1 only that 0 is written.
  while (*p && n < count - 1) {
    const int length = unitLength(p);
    out[n++] = unitValue(p, length);
    p += length;
  }
  out[n] = 0;
}

GString* latin1ToUtf8(const char* s) {
  GString* out = new GString();
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p)
    appendUtf8Unit(out, *p);
  return out;
}

GString* utf16ToUtf8(const unsigned short* units) {
  GString* out = new GString();
  for (const unsigned short* p = units; *p; ++p) appendUtf8Unit(out, *p);
  return out;
}
