// The process-wide reader settings (globalSettings) as a counted reference: the first
// reader or document to take one builds the settings quiet, with the standard fonts looked
// up when first asked and the character collections held in memory; the last one to let go
// deletes them. Settings installed by someone else are used and left alone. Whatever reads
// globalSettings holds a reference meanwhile, so no thread deletes the settings (or the
// standard-font tables they build) under another.
//
// The per-reader values the settings carry (temporary folder, font manager) are the
// last reader's: each reader installs its own (ReaderSettings::use)
// before it loads or draws.
//
// Thread: any; taking and letting go are locked, and nothing is called out under the
// lock except building or deleting the settings.
#ifndef LECTIO_CONTENT_READERSETTINGS_H
#define LECTIO_CONTENT_READERSETTINGS_H

#include <string>

class GlobalSettings;

class ReaderSettings {
 public:
  ReaderSettings() { Take(); }
  ~ReaderSettings() { Drop(); }
  ReaderSettings(const ReaderSettings&) = delete;
  ReaderSettings& operator=(const ReaderSettings&) = delete;

  // Installs one reader's values into the shared settings.
  void use(const std::wstring& tempFolder, void* fontManager);
  GlobalSettings* get() const;

  // One reference taken and let go, for holders that keep no object.
  static void Take();
  static void Drop();
  // How many references are held now.
  static int holders();
};

#endif  // LECTIO_CONTENT_READERSETTINGS_H
