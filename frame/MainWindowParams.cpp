#include "MainWindowParams.h"

#include <QFont>
#include <QStringList>

static void InitFrameResources() { Q_INIT_RESOURCE(frame); }

CMainWindowParams::CMainWindowParams() {
  InitFrameResources();
  QFont::removeSubstitutions(QStringLiteral("Open Sans"));
  QFont::insertSubstitutions(QStringLiteral("Open Sans"),
                             {QStringLiteral("Arial"), QStringLiteral("Helvetica"),
                              QStringLiteral("Nimbus Sans L"), QStringLiteral("Liberation Sans")});
}
