// The parameters of the borderless main window: colours, caption, title, font, sizes and
// where the window geometry is stored. A plain record, copied by value.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

struct CMainWindowColour {
  int red;
  int green;
  int blue;
};

class CMainWindowParams {
 public:
  // The defaults; building them also registers the font substitutes of "Open Sans" and
  // makes the frame's icons available.
  CMainWindowParams();

  CMainWindowColour m_oBackground{49, 52, 55};
  int m_nCaptionTextInset = 4;       // pixels at scale 1
  int m_nCaptionCentring = 1;        // 1: title centred; other values: left-aligned
  QString m_sTitle = QStringLiteral("Vantor");
  QString m_sFontFamily = QStringLiteral("Open Sans");
  float m_fFontPixelSize = 14;       // at scale 1
  QRect m_oInitialRect{100, 100, 1000, 600};
  QSize m_oMinimumSize{400, 300};    // at scale 1
  int m_nCaptionHeight = 29;         // pixels at scale 1; also the caption buttons' side
  QString m_sSettingsOrganisation = QStringLiteral("Vantor");
  QString m_sSettingsApplication = QStringLiteral("Vantor");
};

// The defaults as both programs of the suite change them: the title left-aligned, `title` as
// the window title and caption, and the window geometry stored under the organisation
// "k4-office" and the application `settingsApplication`.
CMainWindowParams KelProgramParams(const QString& title, const QString& settingsApplication);
