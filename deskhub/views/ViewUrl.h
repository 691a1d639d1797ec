// The address rules of a view's load: external-scheme and list forms, the desktop
// parameter, normalisation, comparison addresses, and the zoom for a device scale.
// Pure functions of their arguments; any thread.
//
// Threads: any.
#pragma once

#include <string>

namespace NSViewUrl {

// Mends the "//?desktop=true" form, strips the external scheme ("name:" or
// "name://") and resolves the list form "open|...|url" to its last part.
std::wstring ResolveRequestedUrl(const std::wstring& url, const std::wstring& externalScheme);

// "www.", "http://" or "ftp://" within the first 10 characters, or "https://" there.
bool IsRemote(const std::wstring& url);
// The document services' test: one of those markers starting at a position below 10
// (it may end later).
bool IsRemoteUrl(const std::wstring& url);
// The url up to its "?".
std::wstring WithoutQuery(const std::wstring& url);

// "?desktop=true" without a query, "&desktop=true" with one, nothing when the
// query already has "desktop=true".
std::wstring AddDesktopParameter(const std::wstring& url);

// What a "/../" with no '/' before it does: views' addresses lose all before it, the
// script loader's addresses stop resolving there and keep the rest as it stands.
enum class LoneParent { DropHead, Stop };
// "/./" becomes "/", then each first "/../" goes with the segment before it, and "file:/x"
// becomes "file:///x". Linear time whatever the text (deep "..", long runs of '/').
std::wstring Normalize(const std::wstring& url, LoneParent lone = LoneParent::DropHead);
// The value of the query parameter name (up to the next "&"), or fallback without one.
std::wstring QueryValue(const std::wstring& url, const std::wstring& name,
                        const std::wstring& fallback);

// The provider parameter OpenUrl appends to a provider's document address:
// "desktop_editor_cloud_type_external=" <name> "_ext_id". With one, the name goes to
// provider and the parameter leaves url; false (url unchanged) without one.
bool TakeExternalCloudParameter(std::wstring* url, std::wstring* provider);

// "veveveduve://compare/<view id>/<kind>/<path>".
struct CompareRequest {
  std::wstring viewId;
  std::wstring kind;
  std::wstring path;
};
bool ParseCompareUrl(const std::wstring& url, CompareRequest* request);

// The browser zoom level for a monitor scale: 0 up to 1.1, else ln(scale) / ln(1.2).
double ZoomLevelForScale(double scale);

}  // namespace NSViewUrl
