#include <clipdeck/BaseVideoLibrary.h>

#include "PluginFolder.h"

#include <tessel/Directory.h>
#include <tessel/File.h>
#include <vlcqt/Common.h>
#include <vlcqt/Instance.h>

#include <QCoreApplication>

namespace NSBaseVideoLibrary {
namespace {

VlcInstance* g_pInstance = nullptr;

}  // namespace

std::wstring FindPluginFolder(const std::wstring& processFolder) {
  const std::wstring first = processFolder + L"/plugins";
  if (NSDirectory::Exists(first)) return first;
  for (const std::wstring& sibling : NSDirectory::GetDirectories(processFolder + L"/..")) {
    const std::wstring candidate = sibling + L"/plugins";
    if (NSDirectory::Exists(candidate)) return candidate;
  }
  return first;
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
  const std::wstring folder = FindPluginFolder(NSFile::GetProcessDirectory());
  VlcCommon::setPluginPath(QString::fromStdWString(folder));
  g_pInstance = new VlcInstance(VlcCommon::args());
}

void* GetLibrary() { return g_pInstance; }

void Destroy() {
  delete g_pInstance;
  g_pInstance = nullptr;
}

}  // namespace NSBaseVideoLibrary
