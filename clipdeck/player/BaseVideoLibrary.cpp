/*
 * Owns the process's single media library instance. Init looks for a plug-in folder near the
 * running program, names it to the library and then creates the instance, which GetLibrary hands
 * out until Destroy deletes it. A folder that cannot be named gives a message on stderr, and
 * start-up goes on.
 */
#include <clipdeck/BaseVideoLibrary.h>

#include "PluginFolder.h"

#include <tessel/Directory.h>
#include <tessel/File.h>
#include <tessel/StringExt.h>
#include <vlcqt/Common.h>
#include <vlcqt/Instance.h>

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <filesystem>

namespace NSBaseVideoLibrary {
namespace {

VlcInstance* g_pInstance = nullptr;

}  // namespace

std::wstring FindPluginFolder(const std::wstring& processFolder) {
  // The program's own folder wins, then the folders beside it. When none has plug-ins the first
  // name is returned all the same, and HandPluginFolder gives no message for a folder that does
  // not exist.
  const std::wstring first = processFolder + L"/plugins";
  if (NSDirectory::Exists(first)) return first;
  for (const std::wstring& sibling : NSDirectory::GetDirectories(processFolder + L"/..")) {
    const std::wstring candidate = sibling + L"/plugins";
    if (NSDirectory::Exists(candidate)) return candidate;
  }
  return first;
}

std::string HandPluginFolder(const std::wstring& folder) {
  if (VlcCommon::setPluginPath(QString::fromStdWString(folder)) || !NSDirectory::Exists(folder))
    return std::string();
  return "clipdeck: the plug-in folder \"" + NSStringExt::WideToUtf8(folder) +
         "\" holds a ':', at which the media library splits its list of folders; its own "
         "plug-in folder is used instead.";
}

std::string HandProgramPluginFolder(const std::string& programPath) {
  const QByteArray bytes = QByteArray::fromStdString(programPath);
  const QString text = QFile::decodeName(bytes);
  // A name that does not encode back to the same bytes would point at a different folder.
  if (QFile::encodeName(text) != bytes) {
    const std::string folder = programPath.substr(0, programPath.rfind('/'));
    return "clipdeck: the program's folder \"" + folder +
           "\" is not named in UTF-8, so its plug-in folder cannot be named to the media "
           "library; its own plug-in folder is used instead.";
  }
  return HandPluginFolder(FindPluginFolder(NSFile::GetDirectoryName(text.toStdWString())));
}

// The old Windows versions' error-mode and crash-filter steps have no counterpart here.
void Init(QObject* parent) {
  if (g_pInstance || !parent) return;
  // Qt 5 always initialises Xlib for threads and marks the attribute obsolete; it is set all
  // the same for hosts that look at it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  QCoreApplication::setAttribute(Qt::AA_X11InitThreads, true);
#pragma GCC diagnostic pop
  std::error_code error;
  // With the error code passed in, a failed read gives an empty path instead of an exception.
  const std::string program = std::filesystem::read_symlink("/proc/self/exe", error).native();
  const std::string problem = HandProgramPluginFolder(program);
  if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
  g_pInstance = new VlcInstance(VlcCommon::args());
}

void* GetLibrary() { return g_pInstance; }

void Destroy() {
  delete g_pInstance;
  // Cleared so that a later Init can create a new instance.
  g_pInstance = nullptr;
}

}  // namespace NSBaseVideoLibrary
