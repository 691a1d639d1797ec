// The playlist file of QVideoPlaylist: "<settings>", one "<file>" per entry, "<index>" (the
// selected row), "<lastdirectory>", "</settings>", as one line of UTF-8 without a byte-order
// mark.
#include "VideoPlaylist.h"

#include <tessel/Directory.h>
#include <tessel/File.h>
#include <tessel/FileAside.h>
#include <tessel/StringUtils.h>
#include <tessel/Xml.h>

#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>

namespace {

const std::wstring kFileName = L"/settings.xml";

}  // namespace

QString QVideoPlaylist::PlaylistFilePath() const {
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
  XmlUtils::CXmlNode onDisk;
  if (NSFile::CFileBinary::Exists(path) && (!onDisk.FromXmlFile(path) || !onDisk.IsValid()) &&
      !NSFile::SetAsideUnreadable(path))
    return;
  NSFile::CFileBinary::SaveToFile(path, text.GetData(), false);
}

void QVideoPlaylist::Load() {
  XmlUtils::CXmlNode root;
  if (!root.FromXmlFile(PlaylistFilePath().toStdWString())) return;
  XmlUtils::CXmlNodes files;
  if (root.GetNodes(L"file", files)) {
    QStringList paths;
    for (int i = 0; i < files.GetCount(); ++i)
      paths << QString::fromStdWString(files[i].GetText());
    AddFiles(paths, false);
  }
  const int index = root.ReadValueInt(L"index", -1);
  if (index != -1) Table()->setCurrentIndex(Model()->index(index, 0));
  const std::wstring last = root.ReadValueString(L"lastdirectory", L"");
  if (!last.empty()) m_sLastDirectory = QString::fromStdWString(last);
}
