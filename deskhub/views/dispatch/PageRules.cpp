#include "PageRules_p.h"

#include "docservices/FileFormatDetector.h"

#include <tessel/LocaleFreeText.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace NSPageRules {
namespace {

// A decimal part of a version by its value, leading zeros adding nothing; 0 for
// anything else (and for values of more than six digits, which no real version has).
// Below 10^6.
int64_t VersionPart(const std::wstring& part) {
  if (part.empty()) return 0;
  int64_t value = 0;
  int digits = 0;
  for (wchar_t c : part) {
    if (c < L'0' || c > L'9') return 0;
    value = value * 10 + (c - L'0');
    if (value != 0 && ++digits > 6) return 0;
  }
  return value;
}

}  // namespace

int EditorsVersionNumber(const std::wstring& text) {
  if (text == L"{{PRODUCT_VERSION}}") return kCryptoEditorsVersion;
  if (text.find(L'.') == std::wstring::npos) return 0;
  static const int64_t kWeights[] = {1000000, 10000, 100};
  // Each part is below 10^6, so the sum stays far inside 64 bits; a page's version
  // beyond int ("5151.0.0") counts as the largest number, not as a wrapped one.
  int64_t number = 0;
  size_t start = 0;
  for (int64_t weight : kWeights) {
    size_t end = text.find(L'.', start);
    number += VersionPart(text.substr(start, end - start)) * weight;
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return static_cast<int>(std::min<int64_t>(number, std::numeric_limits<int>::max()));
}

std::wstring DocumentOrigin(const std::wstring& url) {
  size_t scheme = url.find(L"//");
  if (scheme == std::wstring::npos) return url;
  size_t slash = url.find(L'/', scheme + 2);
  return slash == std::wstring::npos ? url : url.substr(0, slash);
}

int CloudRecentFormat(const std::wstring& name, int editorType) {
  int fallback = 65;
  int groups = 0x40 | 0x200;
  if (editorType == 1) {
    fallback = 129;
    groups = 0x80;
  } else if (editorType == 2) {
    fallback = 257;
    groups = 0x100;
  }
  size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos) return fallback;
  const std::wstring extension = NSLocaleFree::AsciiLower(name.substr(dot));
  int format = CFileFormatDetector::FormatByExtension(extension);
  return (format & groups) != 0 ? format : fallback;
}

CMediaRect MediaRectangle(int x, int y, double width, double height, double zoom,
                          const std::array<double, 6>& t, double scale) {
  const double corners[4][2] = {{0, 0}, {width, 0}, {width, height}, {0, height}};
  double minX = std::numeric_limits<double>::max(), minY = minX;
  double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
  for (const auto& c : corners) {
    double px = t[0] * c[0] + t[2] * c[1] + t[4];
    double py = t[1] * c[0] + t[3] * c[1] + t[5];
    minX = std::min(minX, px), maxX = std::max(maxX, px);
    minY = std::min(minY, py), maxY = std::max(maxY, py);
  }
  // Pages send what they like: a value out of the int range counts 0.
  auto toInt = [](double v) {
    v = std::trunc(v);
    return std::isfinite(v) && v > -2147483648.0 && v < 2147483648.0 ? static_cast<int>(v) : 0;
  };
  const int left0 = toInt(minX * zoom);
  const int top0 = toInt(minY * zoom);
  CMediaRect rect;
  rect.left = toInt((static_cast<double>(x) + left0) * scale);
  rect.top = toInt((static_cast<double>(y) + top0) * scale);
  rect.width = toInt((std::trunc(maxX * zoom + 0.9) - left0 + 1) * scale);
  rect.height = toInt((std::trunc(maxY * zoom + 0.9) - top0 + 1) * scale);
  return rect;
}

std::string WindowInfoLine(unsigned int dpiX, unsigned int dpiY, double scale) {
  return "window [" + std::to_string(dpiX) + ", " + std::to_string(dpiY) +
         "]: " + NSLocaleFree::FormatFixed(scale);
}

}  // namespace NSPageRules
