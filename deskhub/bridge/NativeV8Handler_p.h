// What the handler's method families share: reading a call's arguments by position
// (a missing one reads as empty, 0 or false) and finding the calling frame.
// Renderer main thread only, inside a page's script call.
#pragma once

#include <vector>

#include <cef/cef_v8.h>

#include <string>

namespace kel_client_renderer {
namespace native_args {

std::wstring WideArg(const CefV8ValueList& args, size_t i);
std::string Utf8Arg(const CefV8ValueList& args, size_t i);
int IntArg(const CefV8ValueList& args, size_t i);
bool BoolArg(const CefV8ValueList& args, size_t i);  // the script's truthiness
double DoubleArg(const CefV8ValueList& args, size_t i);

// Lists a method takes from a page hold at most this many elements (a page can make one
// of 2^32 - 1 holes), and their texts at most this many bytes once converted (one text
// referenced from every element would otherwise be copied as often).
constexpr int kMaxPageArrayLength = 1 << 20;
constexpr size_t kMaxPageArrayTextBytes = size_t(64) << 20;
// The elements of a page array in order: a text as its text, anything else as an empty
// text, or left out with skipNonText. No array reads as no elements. False, with no
// elements, when a read threw (a getter, a proxy: the error reaches the page when the call
// returns) or the array is past a bound above (refused quietly: methods never throw into
// the page); the call should then do nothing more.
bool ReadTextArray(CefRefPtr<CefV8Value> array, bool skipNonText, std::vector<CefString>* texts);

// The frame and browser of the current script context; null outside one.
CefRefPtr<CefFrame> CallingFrame();
CefRefPtr<CefBrowser> CallingBrowser();
// The calling frame's identifier as unsigned decimal text ("0" outside a frame), so
// that an answer reaches the frame that asked.
std::string CallingFrameIdText();

// Requests go to the browser process from the frame whose script made them.
void SendFromCallingFrame(CefRefPtr<CefProcessMessage> message);

}  // namespace native_args
}  // namespace kel_client_renderer
