// The text store of protected documents: a text kept between two "[data]" markers in a
// password-protected document, written and read back through the converter. The text
// and the task files live only in a private folder (mode 0700) made for the run and
// removed after it.
//
// Called on a converter thread; blocks while the converter runs. `pause(ms)` is how the
// caller sleeps while it waits for the fonts check; it answers true when the caller was
// asked to stop, which ends the call with kNotStarted (or, while the converter runs,
// ends the converter with kStopped).
#pragma once

#include "docservices/ConverterSettings.h"

#include <functional>
#include <string>

namespace NSTextDocxConversion {

// The store's document in the user plugins folder (created when missing).
std::wstring DocumentPath(const std::wstring& userPluginsFolder);

// Writes the text into the document under the password. 0, or the converter's code.
int StoreText(const CConverterSettings& settings, const std::wstring& document,
              const std::wstring& text, const std::wstring& password,
              const std::function<bool(unsigned)>& pause);
// Reads the text back; empty on any failure. 0, or the converter's code.
int ReadText(const CConverterSettings& settings, const std::wstring& document,
             const std::wstring& password, std::wstring& text,
             const std::function<bool(unsigned)>& pause);

// What lies between the end of the first "[data]" and the start of the last one (to the
// end when there is only one); empty without a marker.
std::wstring TextBetweenMarkers(const std::string& utf8);

}  // namespace NSTextDocxConversion
