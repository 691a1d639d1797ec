/*
 * Defines the process-wide settings pointer, null until it is assigned, and answers simple lookups
 * from tables that are filled elsewhere. Names given as GString pass through textOf, so a null
 * name is looked up as an empty one.
 */
#include "core/GlobalSettings.h"

#include "core/GString.h"
#include "core/GStringText_p.h"

GlobalSettings* globalSettings = nullptr;

int GlobalSettings::getMacRomanCharCode(const char* glyphName) const {
  return macRomanCodes.lookup(glyphName);
}

unsigned GlobalSettings::mapNameToUnicode(const char* glyphName) const {
  const std::shared_lock<std::shared_mutex> hold(foldersLock);
  return static_cast<unsigned>(glyphUnicodes.lookup(glyphName));
}

bool GlobalSettings::isDroppedFont(const char* fontName) const {
  // Being listed is what counts; the integer stored with the name is not consulted.
  return droppedFonts.count(fontName) != 0;
}

GString* GlobalSettings::getPSResidentFont(const GString* fontName) const {
  auto it = values.psResidentFonts.find(textOf(fontName));
  return it == values.psResidentFonts.end() ? nullptr : new GString(it->second.c_str());
}

const PSResidentFont16* GlobalSettings::getPSResidentFont16(const GString* fontName,
                                                             int wMode) const {
  // The first match in list order wins. The result points into the vector, so it lasts only while
  // that vector is unchanged.
  for (const PSResidentFont16& entry : values.psResidentFonts16)
    if (entry.fontName == textOf(fontName) && entry.wMode == wMode) return &entry;
  return nullptr;
}

const PSResidentFont16* GlobalSettings::getPSResidentFontCC(const GString* collection,
                                                             int wMode) const {
  for (const PSResidentFont16& entry : values.psResidentFontsCC)
    if (entry.fontName == textOf(collection) && entry.wMode == wMode) return &entry;
  return nullptr;
}
