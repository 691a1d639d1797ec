// The Qt application of a program built on the frame, with Qt's own texts (the standard
// dialogs) in Russian. The program compiles the translation in as ":/qtbase_ru.qm" and
// initialises its resources before building this. Made and destroyed on the GUI thread; a
// translation that does not load leaves Qt's texts untranslated and is not reported.
#pragma once

#include <QApplication>
#include <QTranslator>

#include <memory>

// Loads Qt's Russian texts from the program's resources and installs them; null when they do
// not load. Uninstalled when the translator is destroyed.
std::unique_ptr<QTranslator> InstallQtTranslation();

class CProgramApplication {
 public:
  CProgramApplication(int& argc, char** argv);
  CProgramApplication(const CProgramApplication&) = delete;
  CProgramApplication& operator=(const CProgramApplication&) = delete;

 private:
  // Declared in this order so that the translator goes before the application.
  std::unique_ptr<QApplication> m_pApplication;
  std::unique_ptr<QTranslator> m_pTranslator;
};
