/*
 * Owns a libVLC instance from construction to destruction.
 */
#include "vlcqt/Instance.h"

#include <vlc/vlc.h>

#include <string>
#include <vector>

VlcInstance::VlcInstance(const QStringList& args, QObject* parent) : QObject(parent) {
  std::vector<std::string> words;
  for (const QString& arg : args) words.push_back(arg.toStdString());
  // Filled only once words is complete: a growing vector moves its strings, which would leave
  // these pointers dangling.
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  m_pCore = libvlc_new(int(argv.size()), argv.data());
  if (m_pCore) libvlc_set_user_agent(m_pCore, "clipdeck", "clipdeck");
}

VlcInstance::~VlcInstance() {
  if (m_pCore) libvlc_release(m_pCore);
}
