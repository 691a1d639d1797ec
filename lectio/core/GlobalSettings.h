// Process-wide settings of the PDF reader. Only the switches the object layer
// consults so far live here; the full settings object grows around them.
//
// Ownership: the reader front creates the one object, stores it in globalSettings
// and clears the pointer after deleting it. Every user reads the pointer at the
// moment of use and keeps no copy. Thread: not locked; set before use.
#ifndef LECTIO_CORE_GLOBALSETTINGS_H
#define LECTIO_CORE_GLOBALSETTINGS_H

class GlobalSettings {
 public:
  GlobalSettings() = default;
  GlobalSettings(const GlobalSettings&) = delete;
  GlobalSettings& operator=(const GlobalSettings&) = delete;

  // While on, the error reporter drops every message.
  int getErrQuiet() const { return errQuiet_; }
  void setErrQuiet(int quiet) { errQuiet_ = quiet; }

 private:
  int errQuiet_ = 0;
};

extern GlobalSettings* globalSettings;

#endif  // LECTIO_CORE_GLOBALSETTINGS_H
