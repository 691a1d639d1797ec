/*
 * Builds the window parameters: the defaults, and the variant both programs share.
 */
#include "MainWindowParams.h"

#include <QFont>
#include <QStringList>

static void InitFrameResources() { Q_INIT_RESOURCE(frame); }

CMainWindowParams::CMainWindowParams() {
  InitFrameResources();
  // Drops earlier substitutes first, so the list is exactly these four, Arial first, however often
  // a record is built.
  QFont::removeSubstitutions(QStringLiteral("Open Sans"));
  QFont::insertSubstitutions(QStringLiteral("Open Sans"),
                             {QStringLiteral("Arial"), QStringLiteral("Helvetica"),
                              QStringLiteral("Nimbus Sans L"), QStringLiteral("Liberation Sans")});
}

CMainWindowParams KelProgramParams(const QString& title, const QString& settingsApplication) {
  CMainWindowParams params;
  params.m_nCaptionCentring = 0;
  params.m_sTitle = title;
  params.m_sSettingsApplication = settingsApplication;
  params.m_sSettingsOrganisation = QStringLiteral("k4-office");
  return params;
}
