#include <win/processenv.h>

#include <string>

namespace {

bool IsSupportedCodePage(UINT codePage) {
  return codePage == CP_ACP || codePage == CP_UTF8;
}

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsScalar(uint32_t c) {
  return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Strict UTF-8 decoding: overlong forms, surrogates and truncated sequences fail.
bool DecodeUtf8(const unsigned char* s, size_t n, std::wstring& out) {
  size_t i = 0;
  while (i < n) {
    unsigned char b = s[i];
    uint32_t c;
    size_t len;
    if (b < 0x80) {
      c = b, len = 1;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F, len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F, len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07, len = 4;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[len] || !IsScalar(c)) return false;
    out += static_cast<wchar_t>(c);
    i += len;
  }
  return true;
}

template <typename Char>
size_t InputLength(const Char* s, int count) {
  if (count >= 0) return static_cast<size_t>(count);
  size_t n = 0;
  while (s[n]) ++n;
  return n + 1;  // the terminator is converted too
}

}  // namespace

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int cchWideChar, LPSTR multi,
                        int cbMultiByte, LPCSTR, BOOL* usedDefaultChar) {
  if (!IsSupportedCodePage(codePage) || flags != 0 || !wide || cchWideChar == 0 ||
      cbMultiByte < 0 || (cbMultiByte > 0 && !multi)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (usedDefaultChar) *usedDefaultChar = FALSE;
  size_t n = InputLength(wide, cchWideChar);
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = static_cast<uint32_t>(wide[i]);
    if (!IsScalar(c)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    AppendUtf8(out, c);
  }
  if (cbMultiByte == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(cbMultiByte)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  out.copy(multi, out.size());
  return static_cast<int>(out.size());
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multi, int cbMultiByte, LPWSTR wide,
                        int cchWideChar) {
  if (!IsSupportedCodePage(codePage) || flags != 0 || !multi || cbMultiByte == 0 ||
      cchWideChar < 0 || (cchWideChar > 0 && !wide)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = InputLength(multi, cbMultiByte);
  std::wstring out;
  if (!DecodeUtf8(reinterpret_cast<const unsigned char*>(multi), n, out)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (cchWideChar == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(cchWideChar)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  out.copy(wide, out.size());
  return static_cast<int>(out.size());
}
