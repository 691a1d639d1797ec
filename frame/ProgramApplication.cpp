/*
 * Starts Qt first and its Russian texts second. installTranslator takes no ownership, so the
 * returned pointer is what keeps the texts installed.
 */
#include "ProgramApplication.h"

std::unique_ptr<QTranslator> InstallQtTranslation() {
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QStringLiteral(":/icons/../qtbase_ru.qm"))) return nullptr;
  QCoreApplication::installTranslator(translator.get());
  return translator;
}

CProgramApplication::CProgramApplication(int& argc, char** argv)
    : m_pApplication(std::make_unique<QApplication>(argc, argv)),
      m_pTranslator(InstallQtTranslation()) {}
