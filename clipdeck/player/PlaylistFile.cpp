// The playlist file of QVideoPlaylist: "<settings>", one "<file>" per entry, "<index>" (the
// selected row), "<lastdirectory>", "</settings>", as one line of UTF-8 without a byte-order
// mark.
#include "VideoPlaylist.h"

#include <FileNameText.h>
#include <tessel/Directory.h>
#include <tessel/File.h>
#include <tessel/FileAside.h>
#include <tessel/StringUtils.h>
#include <tessel/Xml.h>

#include <QFile>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>

#include <cstdio>

namespace {

const std::wstring kFileName = L"/settings.xml";

// The bytes Qt's data location is made of: $XDG_DATA_HOME, else $HOME (with
// "/.local/share"). When they are not UTF-8, Qt's text holds U+FFFD for them and names
// another folder, where the playlist would be read and written: there is then no file.
bool DataFolderIsText() {
  const QByteArray data = qgetenv("XDG_DATA_HOME");
  const QByteArray bytes = data.isEmpty() ? qgetenv("HOME") : data;
  if (QFile::encodeName(QFile::decodeName(bytes)) == bytes) return true;
  static bool told = false;
  if (!told)
    std::fprintf(stderr,
                 "clipdeck: the data folder \"%s\" is not named in UTF-8; the playlist is "
                 "neither read nor saved, rather than in another folder.\n",
                 bytes.constData());
  told = true;
  return false;
}

}  // namespace

QString QVideoPlaylist::PlaylistFilePath() const {
  if (!DataFolderIsText()) return QString();
  const std::wstring folder =
      (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + m_sSavePlaylistAddon)
          .toStdWString();
  NSDirectory::CreateDirectories(folder);
  return QString::fromStdWString(folder + kFileName);
}

void QVideoPlaylist::Save() {
  NSStringUtils::CStringBuilder text;
  text.WriteString(L"<settings>");
  for (int row = 0; row < Model()->rowCount(); ++row) {
    text.WriteString(L"<file>");
    text.WriteEncodeXmlString(
        Model()->item(row, 0)->data(Qt::AccessibleTextRole).toString().toStdWString());
    text.WriteString(L"</file>");
  }
  text.WriteString(L"<index>");
  text.AddInt(Table()->currentIndex().row());
  text.WriteString(L"</index><lastdirectory>");
  text.WriteEncodeXmlString(m_sLastDirectory.toStdWString());
  text.WriteString(L"</lastdirectory></settings>");
  // SaveToFile replaces the file whole, so a crash or a full disk leaves the previous
  // playlist as it was. A file on disk that cannot be read (cut short by a crash or a hand
  // edit, at start-up or since) is moved beside it first, so that it may still be
  // recovered; one that cannot be moved is not written over.
  const std::wstring path = PlaylistFilePath().toStdWString();
  if (path.empty()) return;
  XmlUtils::CXmlNode onDisk;
  if (NSFile::CFileBinary::Exists(path) && (!onDisk.FromXmlFile(path) || !onDisk.IsValid()) &&
      !NSFile::SetAsideUnreadable(path))
    return;
  NSFile::CFileBinary::SaveToFile(path, text.GetData(), false);
}

void QVideoPlaylist::Load() {
  XmlUtils::CXmlNode root;
  const std::wstring path = PlaylistFilePath().toStdWString();
  if (path.empty() || !root.FromXmlFile(path)) return;
  XmlUtils::CXmlNodes files;
  QStringList paths;
  if (root.GetNodes(L"file", files)) {
    for (int i = 0; i < files.GetCount(); ++i) paths << QString::fromStdWString(files[i].GetText());
  }
  // The file's index counts its own entries: after the rows already listed, and without the
  // names the list leaves out.
  const int first = Model()->rowCount();
  const int index = root.ReadValueInt(L"index", -1);
  int row = -1;
  if (index >= 0 && index < paths.size() && IsFileNameText(paths[index])) {
    row = first;
    for (int i = 0; i < index; ++i)
      if (IsFileNameText(paths[i])) ++row;
  }
  if (!paths.isEmpty()) AddFiles(paths, false);
  if (row != -1) Table()->setCurrentIndex(Model()->index(row, 0));
  const std::wstring last = root.ReadValueString(L"lastdirectory", L"");
  if (!last.empty()) m_sLastDirectory = QString::fromStdWString(last);
}
