// Not part of the interface: the text rules of "settings.xml".
//
// Threads: any; the functions keep no state.
#pragma once

#include "docservices/XmlText.h"

#include <map>
#include <optional>
#include <string>

namespace NSUserSettingsFile {

// True when the UTF-8 key is an XML element name without a namespace prefix, so
// that writing it can never make the file unreadable.
bool IsValidKey(const std::string& key);
using NSXmlText::EscapeXml;
using NSXmlText::HoldsOnlyXmlChars;
// True when the file keeps the UTF-8 value whole: EscapeXml drops what XML cannot hold.
bool IsStorableValue(const std::string& value);
// The whole file text for the map (keys must be valid).
std::string BuildText(const std::map<std::string, std::string>& values);
// Every child of the root as name -> text, the first of equal names winning;
// false when the file is missing or not well-formed.
bool Read(const std::wstring& path, std::map<std::string, std::string>& values);
// Changes of one saver: key -> new value, or no value for a key it removed.
using Changes = std::map<std::string, std::optional<std::string>>;
// The values with the changes applied.
void ApplyChanges(const Changes& changes, std::map<std::string, std::string>& values);
// 1.25 from "1.25" and "1,25"; "5." gives 5; other text as a plain number. Text
// that is no number gives 0; any number of digits is read without overflow.
double ParseDecimal(const std::string& value);
// The largest forced scale the core follows: far above any screen's, and its DPI
// (scale x 96) fits every integer the DPI questions answer in.
constexpr double kMaxForcedScale = 16;
// The forced scale a "force-scale" value gives: -1 (not forced) for a value that is
// no usable scale (negative, NaN, infinite or above kMaxForcedScale).
double ForcedScale(const std::string& value);

}  // namespace NSUserSettingsFile
