// lumaview: shows the picture named by the last existing file among its arguments in the
// borderless frame, with the other pictures of its folder a key press away.
#include "MainWindow.h"

#include <DpiHelper.h>
#include <ProgramApplication.h>
#include <ProgramArguments.h>

#include <memory>

int main(int argc, char** argv) {
  CDpiHelper::Instance().SetProcessDpiAware();
  // Qt reads these two only before the application exists.
  QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
  QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling, true);
  Q_INIT_RESOURCE(lumaview);  // with Qt's translation, which the application loads
  CProgramApplication application(argc, argv);

  const CMainWindowParams params = NSLumaview::ProgramParams();
  auto window = std::make_unique<MainWindow>(&params);
  window->Show();
  const CProgramArguments read = ReadProgramArguments(argc, argv);
  const QStringList& arguments = read.carried;
  const QString picture = NSLumaview::PictureFromArguments(arguments);
  const QString unopened = NSLumaview::UnopenedArgument(arguments);
  // A name Qt cannot carry is refused, never stood in for by another picture of the line.
  if (!read.refused.isEmpty())
    window->ReportUnopened(read.refused.last(), RefusedArgumentProblem());
  else if (!picture.isEmpty())
    window->OpenFile(picture);
  else if (!unopened.isEmpty())
    window->ReportUnopened(unopened);

  const int result = QApplication::exec();
  window.reset();
  return result;
}
