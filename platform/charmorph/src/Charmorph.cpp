#include "charmorph/Charmorph.h"

#include <stringprep.h>

#include <cstdlib>
#include <memory>

#include <tessel/StringExt.h>

namespace NSCharmorph {
namespace {

struct IdnFree {
  void operator()(char* text) const { std::free(text); }
};

}  // namespace

bool CCharmorph::SASLprepToUtf8(const std::wstring& text, std::string& out) {
  const std::string utf8 = NSStringExt::WideToUtf8(text);
  // libidn works on C strings; an embedded zero would cut the text short unnoticed.
  if (utf8.find('\0') != std::string::npos) return false;
  char* prepared = nullptr;
  if (stringprep_profile(utf8.c_str(), &prepared, "SASLprep", static_cast<Stringprep_profile_flags>(0)) !=
      STRINGPREP_OK) {
    std::free(prepared);
    return false;
  }
  std::unique_ptr<char, IdnFree> owner(prepared);
  out.assign(prepared);
  return true;
}

}  // namespace NSCharmorph
