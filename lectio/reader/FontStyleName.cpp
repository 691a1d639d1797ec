#include "reader/FontStyleName.h"

#include <cwctype>

#include <tessel/LocaleFreeText.h>

#include "pictor/Fonts.h"

namespace Lectio {
namespace {

bool HasSubsetTag(const std::wstring& name) {
  if (name.size() <= 7 || name[6] != L'+') return false;
  for (int i = 0; i < 6; ++i)
    if (name[size_t(i)] < L'A' || name[size_t(i)] > L'Z') return false;
  return true;
}

}  // namespace

bool RemoveStyleWord(std::wstring* name, const std::wstring& word) {
  if (word.empty()) return false;
  const std::wstring lower = NSLocaleFree::AsciiLower(*name);
  const std::wstring key = NSLocaleFree::AsciiLower(word);
  // Built in one pass (erasing in place moves the rest of the name at each word). The
  // character before a word is the one the text kept so far ends with, as after erasing.
  std::wstring kept;
  size_t copied = 0;
  for (size_t at = lower.find(key); at != std::wstring::npos; at = lower.find(key, copied)) {
    kept.append(*name, copied, at - copied);
    if (!kept.empty() && kept.back() == L'-') kept.pop_back();
    copied = at + key.size();
  }
  if (copied == 0) return false;
  kept.append(*name, copied, std::wstring::npos);
  name->swap(kept);
  return true;
}

void ParseFontStyleFromName(std::wstring* name, NSFonts::CFontSelectFormat* selection) {
  if (HasSubsetTag(*name)) name->erase(0, 7);
  // Removed in this order, so a word removed earlier can hide a later one: "semibold" goes
  // before "bold" (and sets nothing), "condensedbold" loses "condensed" first and then
  // counts as bold.
  struct Word {
    const wchar_t* text;
    bool bold, italic;
  };
  static const Word kWords[] = {
      {L"regular", false, false},     {L"condensed", false, false},
      {L"condensedlight", false, false}, {L"condensedbold", false, false},
      {L"semibold", false, false},    {L"boldmt", true, false},
      {L"bold", true, false},         {L"italicmt", false, true},
      {L"italic", false, true},       {L"oblique", false, true},
      {L"bolditalicmt", true, true},  {L"bolditalic", true, true},
      {L"bold_italic", true, true},   {L"boldoblique", true, true},
      {L"bold_oblique", true, true},
  };
  for (const Word& word : kWords) {
    if (!RemoveStyleWord(name, word.text)) continue;
    if (word.bold) selection->bBold = true;
    if (word.italic) selection->bItalic = true;
  }
}

}  // namespace Lectio
