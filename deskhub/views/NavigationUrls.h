// Address helpers of the navigation and link policy.
//
// Threads: any; pure functions, nothing fails.
#pragma once

#include <string>

namespace NSNavigationUrls {

// The address up to the first "/" after the "//" that follows the scheme (from
// position 2 without "//"): with the scheme, or its host part only; empty when no
// such "/" exists.
std::wstring GetUrlBase(const std::wstring& url, bool withScheme);
// "regex:<expression>": the expression (Perl syntax without back references and
// look-around) is found somewhere in the url, in time linear in the url's length
// whatever the expression; an expression that does not compile matches nothing. Any
// other pattern: it occurs in the url.
bool UrlMatchesPattern(const std::wstring& url, const std::wstring& pattern);
// The form two addresses are compared in: dot segments resolved, "file:/" made
// "file:///", spaces as "%20" and backslashes as slashes.
std::wstring ComparableUrl(const std::wstring& url);
// Each UTF-8 byte of the path that an address may not carry as it is becomes %XX ('#'
// and '?' too, which would end the path), so the address names this very file.
std::string PercentEncodePath(const std::wstring& path);

}  // namespace NSNavigationUrls
