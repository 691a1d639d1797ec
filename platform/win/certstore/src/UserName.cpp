/*
 * Gives the caller the login name from KEL_USER_NAME or, if that is unset or empty, from the
 * password database entry of the real user id.
 */
#include <win/username.h>

#include <pwd.h>
#include <unistd.h>
#include <cstdlib>
#include <string>

BOOL GetUserNameW(LPWSTR buffer, DWORD* size) {
  if (!size) return FALSE;
  std::string name;
  if (const char* variable = std::getenv("KEL_USER_NAME")) name = variable;  // set by tests
  if (name.empty()) {
    passwd entry = {};
    passwd* found = nullptr;
    char text[1024];
    if (getpwuid_r(getuid(), &entry, text, sizeof(text), &found) == 0 && found)
      name = found->pw_name;
  }
  if (name.empty()) return FALSE;
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  // The size includes the terminator: "user" needs 5, and a null or shorter buffer reports that
  // with FALSE.
  if (!buffer || *size < needed) {
    *size = needed;
    return FALSE;
  }
  for (size_t i = 0; i < name.size(); ++i) buffer[i] = static_cast<unsigned char>(name[i]);
  buffer[name.size()] = 0;
  *size = needed;
  return TRUE;
}
