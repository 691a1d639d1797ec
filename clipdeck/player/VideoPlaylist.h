// Not part of the interface: the player's side panel with the list of media files (name and
// duration), its add and clear buttons, and the playlist file "settings.xml".
//
// GUI thread only. Durations are found one file at a time on a 100 ms timer; a probe that
// the media library never ends is given up after kProbeGiveUpMs. fileChanged names the file
// to open (empty: nothing more to play).
#pragma once

#include <tessel/CriticalSection.h>

#include <QElapsedTimer>
#include <QMap>
#include <QTimer>
#include <QWidget>

class QIconPushButton;
class QModelIndex;
class QStandardItemModel;
class QTableView;
class VlcMedia;

namespace NSVideoPlaylist {

// "m:ss"-style text of a duration in milliseconds: [h:]mm:ss; -1 (unknown) gives "00:00".
QString DurationText(qint64 ms);

}  // namespace NSVideoPlaylist

class QVideoPlaylist : public QWidget {
  Q_OBJECT

 public:
  explicit QVideoPlaylist(QWidget* parent);
  ~QVideoPlaylist() override;

  // Appends one entry per path (not tested, not filtered) and queues their probes; with play
  // the first new entry becomes current and opens.
  void AddFiles(QStringList& files, bool play);
  // The entry after the current one, or fileChanged("") at the end.
  void Next();
  // The current, else the selected, else the first entry; an empty list opens the add dialog.
  void PlayCurrent();
  // The playlist file below the user's data folder and m_sSavePlaylistAddon. A missing or
  // damaged file loads nothing; Save replaces the file atomically and reports nothing.
  void Load();
  void Save();
  // The file Load and Save use (its folder is made when missing); empty, and said once on
  // standard error, when the user's data folder is not named in UTF-8.
  QString PlaylistFilePath() const;

  void UpdateStyle(double scale);
  void UpdateItemStyles();

  // The current entry's row (bold), -1 when none.
  int CurrentRow() const;
  QTableView* Table() const { return m_pTable; }
  QStandardItemModel* Model() const { return m_pModel; }

  static constexpr int kProbeGiveUpMs = 10000;

  double m_dDpi = 0;
  QIconPushButton* m_pAdd = nullptr;
  QIconPushButton* m_pClear = nullptr;
  QString m_sLastDirectory;
  QString m_sSavePlaylistAddon = QStringLiteral("/Vantor/ClipDeck");
  QWidget* m_pMainWindow = nullptr;

 signals:
  void fileChanged(QString file);
  void _onCheckDuration(QString file, QString duration);

 public slots:
  void slotClick(const QModelIndex& index);
  void slotActivated(const QModelIndex& index);
  void slotButtonAdd();
  void slotButtonClear();
  void slotDeletedShortcut();
  void _onVlcMediaParseChanged(bool isparsed);
  void _onSlotCheckDuration(QString file, QString duration);
  void _onThreadFunc();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // A plain widget draws its style sheet's background only when asked to: without it the
  // video shows through the panel.
  void paintEvent(QPaintEvent* event) override;

 private:
  void QueueProbes(const QStringList& paths);
  void FinishProbe();
  void SelectAndActivate(int row);

  QTableView* m_pTable = nullptr;
  QStandardItemModel* m_pModel = nullptr;
  NSCriticalSection::CRITICAL_SECTION m_oCS;
  QTimer m_oTimer;
  VlcMedia* m_pCheckMedia = nullptr;
  QString m_sCheckFile;
  QElapsedTimer m_oCheckClock;
  QMap<QString, bool> m_mapQueue;
};
