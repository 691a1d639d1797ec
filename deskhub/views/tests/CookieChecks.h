// Looks at the browser's cookie store for the tests of the cookie requests. Test
// programs only; any thread, as the store is.
#pragma once

#include "views/CookieStore.h"

#include <functional>

namespace kel_test {

// True when some cookie in the store matches; deletes nothing.
inline bool HasCookie(const std::function<bool(const CKelCookie&)>& matches) {
  bool found = false;
  NSKelCookieStore::VisitAll([&](const CKelCookie& cookie, int, int) {
    found = found || matches(cookie);
    return false;
  });
  return found;
}

}  // namespace kel_test
