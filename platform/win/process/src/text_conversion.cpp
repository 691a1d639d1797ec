/*
 * Converts between wide text and UTF-8 behind the Windows conversion calls, and refuses malformed
 * input instead of substituting characters. Both directions check their arguments, measure the
 * input, convert it whole in memory, and then either report the size needed or copy the result
 * out. KelWideToUtf8 wraps this in the usual two calls, one to measure and one to fill.
 */
#include <win/processenv.h>

#include <string>

#include <tessel/File.h>

namespace {

bool IsSupportedCodePage(UINT codePage) {
  return codePage == CP_ACP || codePage == CP_UTF8;
}

// Accepts 0 to 0x10FFFF except the surrogates 0xD800 to 0xDFFF. A surrogate pair is refused as
// well, because each wchar_t is tested alone as a full code point.
bool IsScalar(uint32_t c) {
  return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

bool AllScalars(const std::wstring& text) {
  for (wchar_t c : text)
    if (!IsScalar(static_cast<uint32_t>(c))) return false;
  return true;
}

// Strict decoding: the base library's decoder is lenient, so what does not encode
// back to the very same bytes (overlong forms, truncated sequences) is malformed.
bool DecodeUtf8(const char* s, size_t n, std::wstring& out) {
  std::string in(s, n);
  out = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(in);
  return AllScalars(out) && NSFile::CUtf8Converter::GetUtf8StringFromUnicode(out) == in;
}

template <typename Char>
size_t InputLength(const Char* s, int count) {
  // A negative count means NUL-terminated input: "ab" with -1 gives 3. An explicit count is used
  // as given, so the output then has a terminator only if the input range did.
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
  std::wstring in(wide, InputLength(wide, cchWideChar));
  if (!AllScalars(in)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  std::string out = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(in);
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
  if (!DecodeUtf8(multi, n, out)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (cchWideChar == 0) return static_cast<int>(out.size());
  // Checked before copying, so a short buffer is left untouched.
  if (out.size() > static_cast<size_t>(cchWideChar)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  out.copy(wide, out.size());
  return static_cast<int>(out.size());
}

bool KelWideToUtf8(LPCWSTR text, std::string* out) {
  out->clear();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // Success is at least 1, the terminator, even for empty text. Each failure, null text included,
  // leaves *out empty.
  if (n <= 0) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return false;
  }
  out->assign(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out->data(), n, nullptr, nullptr);
  // Drops the converted terminator, which std::string keeps for itself.
  out->pop_back();
  return true;
}
