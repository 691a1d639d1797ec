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
  std::wstring lower = NSLocaleFree::AsciiLower(*name);
  const std::wstring key = NSLocaleFree::AsciiLower(word);
  bool found = false;
  size_t at = lower.find(key);
  while (at != std::wstring::npos) {
    found = true;
    const size_t start = at > 0 && lower[at - 1] == L'-' ? at - 1 : at;
    name->erase(start, at + key.size() - start);
    lower.erase(start, at + key.size() - start);
    at = lower.find(key, start);
  }
  return found;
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
