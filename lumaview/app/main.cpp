// lumaview: shows the picture named by the last existing file among its arguments in the
// borderless frame, with the other pictures of its folder a key press away.
#include "MainWindow.h"

#include <DpiHelper.h>

#include <QApplication>
#include <QTranslator>

int main(int argc, char** argv) {
  CDpiHelper::Instance().SetProcessDpiAware();
  // Qt reads these two only before the application exists.
  QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
  QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling, true);
  auto app = std::make_unique<QApplication>(argc, argv);
  Q_INIT_RESOURCE(lumaview);

  const CMainWindowParams params = NSLumaview::ProgramParams();
  auto translator = std::make_unique<QTranslator>();
  if (translator->load(QStringLiteral(":/icons/../qtbase_ru.qm")))
    QCoreApplication::installTranslator(translator.get());

  auto window = std::make_unique<MainWindow>(&params);
  window->Show();
  const QStringList arguments = QCoreApplication::arguments();
  const QString picture = NSLumaview::PictureFromArguments(arguments);
  const QString unopened = NSLumaview::UnopenedArgument(arguments);
  if (!picture.isEmpty())
    window->OpenFile(picture);
  else if (!unopened.isEmpty())
    window->ReportUnopened(unopened);

  const int result = QApplication::exec();
  window.reset();
  translator.reset();
  app.reset();
  return result;
}
