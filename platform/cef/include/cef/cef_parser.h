// Parsing helpers of the framework.
#pragma once

#include <cef/cef_base.h>

// Parses a CSS colour: #rgb, #rrggbb, rgb(r,g,b), rgba(r,g,b,a) with a in 0..1, and
// a few names (white, black, red, green, blue, transparent). With strict false
// surrounding blanks and upper case are accepted. On failure color is left as it was.
bool CefParseCSSColor(const CefString& text, bool strict, cef_color_t& color);
