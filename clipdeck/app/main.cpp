// clipdeck: plays media files in the borderless frame. The playlist of the previous run comes
// back; each existing file named after the program's name is appended and the first of them
// plays.
#include "MainWindow.h"
#include "QKelVideoViewWrapper.h"

#include <ProgramApplication.h>
#include <ProgramArguments.h>
#include <clipdeck/BaseVideoLibrary.h>

#include <memory>

int main(int argc, char** argv) {
  // The single-instance mutex "K4O" of the Windows program has no use here: nothing looks at it.
  Q_INIT_RESOURCE(clipdeck_program);  // Qt's translation, which the application loads
  CProgramApplication application(argc, argv);

  const CMainWindowParams params = NSClipdeck::ProgramParams();
  auto window = std::make_unique<MainWindow>(&params);
  window->Show();
  const CProgramArguments read = ReadProgramArguments(argc, argv);
  const QStringList& arguments = read.carried;
  for (const QString& refused : read.refused)
    window->GetPlayer()->ShowProblem(refused, RefusedArgumentProblem());
  for (const QString& missing : NSClipdeck::MissingFromArguments(arguments))
    window->GetPlayer()->ShowProblem(missing, QStringLiteral("there is no such file"));
  QStringList files = NSClipdeck::FilesFromArguments(arguments);
  window->GetPlayer()->AddFilesToPlaylist(files, true);

  const int result = QApplication::exec();
  window.reset();
  NSBaseVideoLibrary::Destroy();
  return result;
}
