// Not part of the interface: the computations behind the page life-cycle requests,
// kept apart from the rows so that each can be checked on its own.
//
// Threads: any; the functions keep no state.
#pragma once

#include <array>
#include <string>

namespace NSPageRules {

// 1000000 x major + 10000 x minor + 100 x build from "major.minor.build[...]"; a
// part that is not a decimal number counts 0, a text without '.' gives 0, and the
// unreplaced build placeholder counts as the current version.
int EditorsVersionNumber(const std::wstring& text);
// The version below which a remote page's editors get no crypto.
constexpr int kCryptoEditorsVersion = 5020300;

// The address up to, not including, the first '/' after "//"; the whole address
// when there is none.
std::wstring DocumentOrigin(const std::wstring& url);

// The recent-files format of a document name from a portal: the code of its
// extension when that belongs to the editor type's group, else the group's default.
int CloudRecentFormat(const std::wstring& name, int editorType);

// Where an embedded media item goes on the view, in device pixels.
struct CMediaRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};
// x, y: the item's page position; width, height: its size; transform: m11, m12,
// m21, m22, dx, dy; zoom: the page's zoom; scale: the view's device scale.
CMediaRect MediaRectangle(int x, int y, double width, double height, double zoom,
                          const std::array<double, 6>& transform, double scale);

// The console line of "get_current_window_info".
std::string WindowInfoLine(unsigned int dpiX, unsigned int dpiY, double scale);

}  // namespace NSPageRules
