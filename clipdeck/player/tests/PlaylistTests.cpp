// The playlist panel: rows, the current entry, next and play requests, durations probed by
// libVLC on clips made by ffmpeg (judged by ffprobe), and the playlist file.
#include "VideoPlaylist.h"

#include <clipdeck/BaseVideoLibrary.h>

#include <kel_test/FileBytes.h>
#include <kel_test/FinishesWithin.h>
#include <kel_test/MediaClips.h>
#include <kel_test/RunCommand.h>
#include <kel_test/Steps.h>
#include <kel_test/TempFolder.h>
#include <kel_test/WriteFaults.h>

#include <gtest/gtest.h>
#include <kel_test/HostLocale.h>
#include <kel_test/HostileStrings.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

class PlaylistTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    qputenv("KEL_VLC_ARGS", "--aout=adummy --vout=vdummy");
    owner_ = new QObject();
    NSBaseVideoLibrary::Init(owner_);
  }
  static void TearDownTestSuite() {
    NSBaseVideoLibrary::Destroy();
    delete owner_;
  }
  void SetUp() override {
    playlist_ = std::make_unique<QVideoPlaylist>(nullptr);
    playlist_->m_sSavePlaylistAddon = "/kel-tests/" + Q(folder_.Path().filename());
  }

  QStringList Column(int column) const {
    QStringList texts;
    for (int row = 0; row < playlist_->Model()->rowCount(); ++row)
      texts << playlist_->Model()->item(row, column)->text();
    return texts;
  }

  static QObject* owner_;
  std::unique_ptr<QVideoPlaylist> playlist_;
  kel_test::TempFolder folder_{"clipdeck-playlist"};
};

QObject* PlaylistTest::owner_ = nullptr;

TEST_F(PlaylistTest, AddsRowsMakesTheFirstNewOneCurrentAndMovesToTheNext) {
  QSignalSpy opened(playlist_.get(), &QVideoPlaylist::fileChanged);
  QStringList first = {Q(folder_ / "a.mp4"), Q(folder_ / "b.mp3")};
  playlist_->AddFiles(first, false);
  EXPECT_EQ(Column(0), QStringList({"a.mp4", "b.mp3"}));
  EXPECT_EQ(Column(1), QStringList({"...", "..."}));
  EXPECT_EQ(playlist_->CurrentRow(), -1);
  EXPECT_EQ(opened.count(), 0);
  EXPECT_EQ(playlist_->m_sLastDirectory, Q(folder_.Path()));

  playlist_->Next();  // no current entry: the first row
  ASSERT_EQ(opened.count(), 1);
  EXPECT_EQ(opened.takeFirst().at(0).toString(), Q(folder_ / "a.mp4"));

  QStringList more = {Q(folder_ / "c.wav"), Q(folder_ / "c.wav")};
  playlist_->AddFiles(more, true);
  EXPECT_EQ(playlist_->CurrentRow(), 2);
  EXPECT_EQ(opened.takeFirst().at(0).toString(), Q(folder_ / "c.wav"));
  EXPECT_EQ(playlist_->Model()->item(2, 0)->foreground().color(), QColor(255, 255, 255));
  EXPECT_EQ(playlist_->Model()->item(0, 1)->foreground().color(), QColor(187, 187, 187));

  playlist_->Next();
  EXPECT_EQ(playlist_->CurrentRow(), 3);
  playlist_->Next();  // at the end
  EXPECT_EQ(opened.last().at(0).toString(), QString());

  playlist_->Table()->setCurrentIndex(playlist_->Model()->index(1, 0));
  playlist_->slotDeletedShortcut();
  EXPECT_EQ(Column(0), QStringList({"a.mp4", "c.wav", "c.wav"}));
  playlist_->Table()->clearSelection();
  playlist_->slotDeletedShortcut();
  EXPECT_EQ(playlist_->Model()->rowCount(), 3);

  playlist_->slotButtonClear();
  EXPECT_EQ(playlist_->Model()->rowCount(), 0);
  opened.clear();
  playlist_->Next();
  EXPECT_EQ(opened.takeFirst().at(0).toString(), QString());
}

TEST_F(PlaylistTest, PlayCurrentTakesTheCurrentThenTheSelectedRow) {
  QStringList files = {Q(folder_ / "a.mp4"), Q(folder_ / "b.mp4"), Q(folder_ / "c.mp4")};
  playlist_->AddFiles(files, false);
  QSignalSpy opened(playlist_.get(), &QVideoPlaylist::fileChanged);
  playlist_->Table()->setCurrentIndex(playlist_->Model()->index(2, 0));
  playlist_->PlayCurrent();
  EXPECT_EQ(opened.takeFirst().at(0).toString(), Q(folder_ / "c.mp4"));
  playlist_->Table()->setCurrentIndex(playlist_->Model()->index(0, 0));
  playlist_->PlayCurrent();  // the bold row wins over the selection
  EXPECT_EQ(opened.takeFirst().at(0).toString(), Q(folder_ / "c.mp4"));
}

TEST_F(PlaylistTest, ProbesEveryFileOnceAndNoFileHoldsUpTheQueue) {
  const kel_test::MediaClips clips = kel_test::MakeMediaClips(folder_.Path());
  ASSERT_TRUE(clips.made) << "ffmpeg could not make the clips";
  QStringList files = {Q(clips.damaged), Q(clips.empty), Q(clips.video), Q(clips.audio),
                       Q(clips.video), Q(folder_ / "missing.mp4")};
  playlist_->AddFiles(files, false);
  ASSERT_TRUE(kel_test::WaitFor([&] { return !Column(1).contains("..."); }, 60000))
      << Column(1).join(' ').toStdString();
  const QString video = NSVideoPlaylist::DurationText(kel_test::ProbeDurationMs(clips.video));
  const QString audio = NSVideoPlaylist::DurationText(kel_test::ProbeDurationMs(clips.audio));
  EXPECT_EQ(Column(1), QStringList({"00:00", "00:00", video, audio, video, "00:00"}));
  EXPECT_EQ(video, "00:08");
}

TEST_F(PlaylistTest, FileRoundTripKeepsEntriesSelectionAndFolderAndWritesOneLine) {
  // A reader turns a raw CR into LF: the name must be written as a reference.
  QStringList files = {"/media/a&b.mp4", "/media/c.mp3", "/media/cr\rhere.mp4"};
  playlist_->AddFiles(files, false);
  playlist_->Table()->setCurrentIndex(playlist_->Model()->index(1, 0));
  playlist_->Save();

  QFile written(playlist_->PlaylistFilePath());
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(),
            "<settings><file>/media/a&amp;b.mp4</file><file>/media/c.mp3</file>"
            "<file>/media/cr&#13;here.mp4</file><index>1</index>"
            "<lastdirectory>/media</lastdirectory></settings>");
  EXPECT_EQ(QDir(QFileInfo(written).path()).entryList(QDir::Files),
            QStringList("settings.xml"));

  QVideoPlaylist loaded(nullptr);
  loaded.m_sSavePlaylistAddon = playlist_->m_sSavePlaylistAddon;
  QSignalSpy opened(&loaded, &QVideoPlaylist::fileChanged);
  loaded.Load();
  ASSERT_EQ(loaded.Model()->rowCount(), 3);
  for (int row = 0; row < 3; ++row)
    EXPECT_EQ(loaded.Model()->item(row, 0)->data(Qt::AccessibleTextRole).toString(), files[row]);
  EXPECT_EQ(loaded.Table()->currentIndex().row(), 1);
  EXPECT_EQ(loaded.CurrentRow(), -1);
  EXPECT_EQ(opened.count(), 0);
  EXPECT_EQ(loaded.m_sLastDirectory, "/media");
}

// The playlist file loaded out of the program's order (load once, at the start, into an
// empty list): after entries were added, twice, after the list was cleared and saved. The
// entry the file selected is the one selected, wherever its row lands. The file holds a.mp4
// and b.mp4, b.mp4 selected.
TEST_F(PlaylistTest, ALoadAfterOtherEntriesSelectsTheEntryTheFileSelected) {
  const struct {
    std::vector<std::string> steps;
    const char* answers;  // after each step: rows, selected row and its name
  } rows[] = {
      {{"load"}, "2 1 b.mp4"},
      {{"add x", "load"}, "1 -1 - 3 2 b.mp4"},
      {{"load", "load"}, "2 1 b.mp4 4 3 b.mp4"},
      {{"load", "clear", "save", "load"}, "2 1 b.mp4 0 -1 - 0 -1 - 0 -1 -"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(kel_test::StepsName(row.steps));
    {
      QFile file(playlist_->PlaylistFilePath());
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(
          "<settings><file>/media/a.mp4</file><file>/media/b.mp4</file><index>1</index>"
          "<lastdirectory>/media</lastdirectory></settings>");
    }
    QVideoPlaylist list(nullptr);
    list.m_sSavePlaylistAddon = playlist_->m_sSavePlaylistAddon;
    const auto run = [&](const std::string& step) {
      if (step == "load") list.Load();
      if (step == "save") list.Save();
      if (step == "clear") list.slotButtonClear();
      if (step == "add x") {
        QStringList x = {"/media/x.mp4"};
        list.AddFiles(x, false);
      }
      const int selected = list.Table()->currentIndex().row();
      const QStandardItem* item = list.Model()->item(selected, 0);
      return std::to_string(list.Model()->rowCount()) + " " + std::to_string(selected) + " " +
             (item ? item->text().toStdString() : std::string("-"));
    };
    EXPECT_EQ(kel_test::RunSteps(row.steps, run), row.answers);
  }
}

// Each hostile name comes back from the playlist file as the path that was added, or is
// not taken into the list at all; never as another path.
TEST_F(PlaylistTest, HostileNamesComeBackFromThePlaylistFileAsTheyWentIn) {
  std::vector<std::pair<std::string, QString>> rows;
  for (const kel_test::HostileString& row : kel_test::HostileStrings())
    rows.push_back({row.name, QString::fromStdWString(L"/media/" + row.text + L".mp4")});
  QStringList files;
  for (const auto& row : rows) files << row.second;
  playlist_->AddFiles(files, false);
  QStringList added;
  for (int row = 0; row < playlist_->Model()->rowCount(); ++row)
    added << playlist_->Model()->item(row, 0)->data(Qt::AccessibleTextRole).toString();
  playlist_->Save();

  QVideoPlaylist loaded(nullptr);
  loaded.m_sSavePlaylistAddon = playlist_->m_sSavePlaylistAddon;
  loaded.Load();
  QStringList back;
  for (int row = 0; row < loaded.Model()->rowCount(); ++row)
    back << loaded.Model()->item(row, 0)->data(Qt::AccessibleTextRole).toString();
  EXPECT_EQ(back.size(), added.size());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first);
    const bool kept = added.contains(row.second);
    // Only names no Linux file has: a NUL, or a lone surrogate.
    const bool refusable = row.first == "NUL" || row.first == "lone surrogate";
    EXPECT_TRUE(kept || refusable);
    EXPECT_EQ(back.contains(row.second), kept);
  }
}

// Under a host's locale (German decimal comma, Turkish dotless i) the playlist file is written
// and read as in C: the same bytes, the same rows, suffixes in capitals still media.
TEST_F(PlaylistTest, FileIsWrittenAndReadAsInCUnderEveryHostLocale) {
  const QStringList files = {"/MEDIA/FILM.MKV", QString::fromUtf8("/media/\u0130STANBUL 1,5.MP3"),
                             QString::fromUtf8("/media/\u0131i.WAV"), "/media/0.5.mp4"};
  kel_test::ExpectSameUnderHostLocales([&] {
    QVideoPlaylist written(nullptr);
    written.m_sSavePlaylistAddon = playlist_->m_sSavePlaylistAddon;
    QStringList added = files;
    written.AddFiles(added, false);
    written.Table()->setCurrentIndex(written.Model()->index(2, 0));
    written.Save();
    QFile file(written.PlaylistFilePath());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QString out = QString::fromUtf8(file.readAll()) + "\n";
    QVideoPlaylist loaded(nullptr);
    loaded.m_sSavePlaylistAddon = playlist_->m_sSavePlaylistAddon;
    loaded.Load();
    for (int row = 0; row < loaded.Model()->rowCount(); ++row)
      out += loaded.Model()->item(row, 0)->text() + "|" +
             loaded.Model()->item(row, 0)->data(Qt::AccessibleTextRole).toString() + "\n";
    out += QString::number(loaded.Table()->currentIndex().row()) + " " + loaded.m_sLastDirectory;
    EXPECT_EQ(loaded.Model()->rowCount(), 4) << out.toStdString();
    return out.toStdString();
  });
}

TEST_F(PlaylistTest, EmptyListIsWrittenWithIndexMinusOne) {
  playlist_->m_sLastDirectory = "/films";
  playlist_->Save();
  QFile written(playlist_->PlaylistFilePath());
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(),
            "<settings><index>-1</index><lastdirectory>/films</lastdirectory></settings>");
}

TEST_F(PlaylistTest, DamagedPlaylistFilesLoadNothingOrWhatTheyHold) {
  const struct {
    const char* name;
    QByteArray content;
    int rows;
    int selected;
  } cases[] = {
      {"empty", "", 0, -1},
      {"cut short", "<settings><file>/a/b.mp4</file><file>/a/c", 0, -1},
      {"not XML", "\x01\x02garbage\xff\xfe", 0, -1},
      {"index beyond the rows", "<settings><file>/a/b.mp4</file><index>7</index></settings>", 1,
       -1},
      {"index not a number", "<settings><file>/a/b.mp4</file><index>x</index></settings>", 1,
       -1},
      {"doctype", "<!DOCTYPE s [<!ENTITY e \"/x\">]><settings><file>&e;</file></settings>", 0,
       -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QVideoPlaylist loaded(nullptr);
    loaded.m_sSavePlaylistAddon = playlist_->m_sSavePlaylistAddon;
    QFile file(loaded.PlaylistFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.content);
    file.close();
    loaded.Load();
    EXPECT_EQ(loaded.Model()->rowCount(), c.rows);
    EXPECT_EQ(loaded.Table()->currentIndex().row(), c.selected);
  }
}

// A playlist file damaged on disk (at start-up or since) is kept beside it by the next save,
// never written over; a readable one is simply replaced.
TEST_F(PlaylistTest, ADamagedPlaylistFileIsSetAsideByTheNextSave) {
  const QByteArray damaged = "<settings><file>/a/b.mp4</file><file>/a/c";
  playlist_->Load();
  QFile file(playlist_->PlaylistFilePath());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(damaged);
  file.close();
  QStringList files = {"/media/d.mp4"};
  playlist_->AddFiles(files, false);
  playlist_->Save();

  QFile aside(playlist_->PlaylistFilePath() + ".unreadable");
  ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
  EXPECT_EQ(aside.readAll(), damaged);
  QVideoPlaylist loaded(nullptr);
  loaded.m_sSavePlaylistAddon = playlist_->m_sSavePlaylistAddon;
  loaded.Load();
  EXPECT_EQ(loaded.Model()->rowCount(), 1);

  playlist_->Save();
  EXPECT_EQ(QDir(QFileInfo(aside).path()).entryList(QDir::Files),
            QStringList({"settings.xml", "settings.xml.unreadable"}));
}

// The playlist file is written whole or not at all (the save answers nothing, so the file
// tells): under a full disk at several points it holds the old list or the whole new one,
// which python's XML parser reads to its last entry; a folder or a read-only folder in its
// place is left as it was, and a FIFO there hangs neither the save nor the next start.
TEST_F(PlaylistTest, ThePlaylistFileIsWholeOrKeptAsItWas) {
  QStringList files;
  for (int i = 0; i < 1000; ++i) files << QStringLiteral("/media/clip-%1.mp4").arg(i);
  playlist_->AddFiles(files, false);
  const std::filesystem::path path = playlist_->PlaylistFilePath().toStdString();
  const std::string old = "<settings><file>/media/old.mp4</file><index>0</index></settings>";
  const auto entries = [](const std::filesystem::path& file) {
    return kel_test::RunCommand(
               "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as t; "
               "print(len(t.parse(sys.argv[1]).getroot().findall('file')))\" '" +
               file.string() + "' 2>&1")
        .output;
  };
  playlist_->Save();
  ASSERT_EQ(entries(path), "1000\n");
  const long long size = std::filesystem::file_size(path);
  kel_test::SWriteCase c;
  c.name = "settings.xml";
  c.original = old;
  // The child's data folder is the target's, so the save writes the target.
  c.write = [&](const std::string& target) {
    qputenv("XDG_DATA_HOME",
            QByteArray::fromStdString(std::filesystem::path(target).parent_path().string()));
    playlist_->m_sSavePlaylistAddon.clear();
    playlist_->Save();
    return std::filesystem::is_regular_file(target) && kel_test::ReadBytes(target) != c.original;
  };
  c.judgeFile = [&](const std::string& written) { EXPECT_EQ(entries(written), "1000\n"); };
  c.moreDiskFullLimits = {0, 1, 4096, size / 2, size - 1, size};
  kel_test::ExpectWholeOrNothing(
      c, {kel_test::EWriteFault::DiskFull, kel_test::EWriteFault::ReadOnlyFolder,
          kel_test::EWriteFault::TargetIsFolder});
  // A FIFO in its place is unreadable as a playlist: it is set aside and the list written.
  std::filesystem::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  QVideoPlaylist loaded(nullptr);
  loaded.m_sSavePlaylistAddon = playlist_->m_sSavePlaylistAddon;
  kel_test::FinishesWithin(60, [&] { loaded.Load(); }, "loading a FIFO");
  kel_test::FinishesWithin(60, [&] { playlist_->Save(); }, "saving over a FIFO");
  const std::filesystem::path aside = path.string() + ".unreadable";
  EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(aside)));
  EXPECT_EQ(entries(path), "1000\n");
}

// A data folder named by bytes that are not UTF-8: Qt's text for it (U+FFFD for the bytes)
// names another folder. The playlist is neither written to nor read from that one.
TEST_F(PlaylistTest, ADataFolderNotNamedInUtf8IsNeverSwappedForAnother) {
  namespace fs = std::filesystem;
  const std::string own = (folder_.Path() / "data\xff").string();
  const std::string other = (folder_.Path() / "data\xEF\xBF\xBD").string();
  fs::create_directories(own + "/kel");
  fs::create_directories(other + "/kel");
  const std::string otherList =
      "<settings><file>/media/other.mp4</file><index>0</index></settings>";
  std::ofstream(other + "/kel/settings.xml") << otherList;
  const QByteArray before = qgetenv("XDG_DATA_HOME");
  const bool wasSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(own));
  playlist_->m_sSavePlaylistAddon = "/kel";
  QStringList files{QStringLiteral("/media/a.mp4")};
  playlist_->AddFiles(files, false);
  playlist_->Save();
  QVideoPlaylist loaded(nullptr);
  loaded.m_sSavePlaylistAddon = "/kel";
  loaded.Load();
  if (wasSet) {
    qputenv("XDG_DATA_HOME", before);
  } else {
    qunsetenv("XDG_DATA_HOME");
  }
  EXPECT_EQ(kel_test::ReadBytes(other + "/kel/settings.xml"), otherList);
  EXPECT_EQ(loaded.Model()->rowCount(), 0);
  if (fs::exists(own + "/kel/settings.xml")) {
    EXPECT_NE(kel_test::ReadBytes(own + "/kel/settings.xml").find("/media/a.mp4"),
              std::string::npos);
  }
}

}  // namespace
