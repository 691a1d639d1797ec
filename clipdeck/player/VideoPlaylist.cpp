/*
 * Lists media files in a two-column table, finds their durations in the background and announces
 * which file to open. Paths enter through AddFiles, which appends rows and queues probes; a timer
 * takes one path at a time, lets the media library parse it, and FinishProbe sends the text back
 * to the matching rows. Activation, by the user or through SelectAndActivate, ends in
 * slotActivated, which marks the row and emits fileChanged. The current entry is stored nowhere
 * but in the row's bold font, so styling and state must change together.
 */
#include "VideoPlaylist.h"

#include "BackgroundColour.h"
#include "MediaSuffixes.h"

#include <clipdeck/BaseVideoLibrary.h>

#include <FileNameText.h>
#include <QIconPushButton.h>
#include <Scale.h>
#include <vlcqt/Instance.h>
#include <vlcqt/Media.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>

#include <cmath>
#include <cstdio>

namespace NSVideoPlaylist {

// Integer division drops the part below a second, and hours appear only when there are some,
// without padding: 3725000 gives h 1, m 2, s 5 and "1:02:05". For -1 all three divisions give 0,
// hence "00:00".
QString DurationText(qint64 d) {
  const qint64 h = d / 3600000;
  const qint64 m = (d - h * 3600000) / 60000;
  const qint64 s = (d - h * 3600000 - m * 60000) / 1000;
  auto twoDigits = [](qint64 v) { return (v < 10 ? QStringLiteral("0") : QString()) + QString::number(v); };
  return (h > 0 ? QString::number(h) + ":" : QString()) + twoDigits(m) + ":" + twoDigits(s);
}

}  // namespace NSVideoPlaylist

namespace {

// CurrentRow tells the current entry by a font weight above 57, so these two must stay on either
// side of that number.
constexpr int kBoldWeight = 75;
constexpr int kNormalWeight = 50;

QString ScrollBarSheet(double x) {
  // Sizes are cut to whole pixels, not rounded: at scale 1.5 a 5 becomes "7px".
  auto n = [x](int v) { return QString::number(int(std::trunc(v * x))) + "px"; };
  return "QScrollBar:vertical {border: none; background: transparent; width: " + n(10) +
         "; margin-left: 0px; margin-top: " + n(5) + "; margin-right: " + n(2) +
         "; margin-bottom: " + n(5) + ";}\n"
         "QScrollBar::handle:vertical {background: #545454; min-height: " + n(20) +
         "; border: " + n(1) + " solid #545454; width: " + n(6) + "; border-radius: " + n(4) +
         ";}\n"
         "QScrollBar::handle:vertical:hover {background: #9B9B9B; min-height: " + n(20) +
         "; border: " + n(1) + " solid #9B9B9B; width: " + n(6) + "; border-radius: " + n(4) +
         ";}\n"
         "QScrollBar::add-line:vertical {background: transparent; height: 0px;}\n"
         "QScrollBar::sub-line:vertical {background: transparent; height: 0px;}\n"
         "QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical {height: " + n(10) +
         "; background: transparent;}\n"
         "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {background: none; "
         "height: " + n(10) + ";}\n";
}

QString TableSheet(double x) {
  auto n = [x](int v) { return QString::number(int(std::trunc(v * x))) + "px"; };
  return "QTableView {background: transparent; border: none; color: #BBBBBB; margin-left: " +
         n(10) + "; margin-top: " + n(10) + "; margin-right: " + n(5) + "; margin-bottom: " +
         n(10) + "; outline: none; selection-background-color: transparent; selection-color: "
         "#FFFFFF; vertical-align: middle; font-family: 'Open Sans'; font-style: normal; "
         "font-size: " + n(12) + ";}\n"
         "QTableView::item {height: 20px; border: none; outline: none;}\n"
         "QTableView::item:selected {border: none; outline: none; background-color: #353535;}\n";
}

QFont EntryFont(double scale, bool bold) {
  QFont font(QStringLiteral("Open Sans"), 10);
  font.setUnderline(false);
  font.setStrikeOut(false);
  // The pixel size replaces the 10 points given to the constructor, so the text follows the
  // widget's scale.
  font.setPixelSize(NSKelScale::Scaled(12, scale));
  font.setWeight(bold ? kBoldWeight : kNormalWeight);
  return font;
}

// Besides colouring the row, this writes the mark that CurrentRow reads back. Passing current as
// true for one row must go with false for the others, or the first bold row wins.
void StyleRow(QStandardItemModel* model, int row, double scale, bool current) {
  const QColor colour = current ? QColor(255, 255, 255) : QColor(187, 187, 187);
  for (int column = 0; column < 2; ++column) {
    if (QStandardItem* item = model->item(row, column)) {
      item->setFont(EntryFont(scale, current));
      item->setForeground(QBrush(colour));
    }
  }
}

// The full path lives in the name item's accessible-text role, because the visible text is only
// the file name. A row without an item gives an empty path.
QString EntryPath(const QStandardItemModel* model, int row) {
  const QStandardItem* item = model->item(row, 0);
  return item ? item->data(Qt::AccessibleTextRole).toString() : QString();
}

}  // namespace

QVideoPlaylist::QVideoPlaylist(QWidget* parent) : QWidget(parent) {
  NSPlayerColours::SetBackgroundColor(this, 34, 34, 34);
  m_pAdd = new QIconPushButton(this, true, QStringLiteral("add-files"),
                               QStringLiteral("add-files-active"),
                               QStringLiteral("add-files-active"));
  m_pClear = new QIconPushButton(this, true, QStringLiteral("drop-playlist"),
                                 QStringLiteral("drop-playlist-active"),
                                 QStringLiteral("drop-playlist-active"));
  m_pTable = new QTableView(this);
  m_pModel = new QStandardItemModel(0, 2, m_pTable);
  m_pTable->setModel(m_pModel);
  m_pTable->setColumnWidth(0, 150);
  m_pTable->setColumnWidth(1, 50);
  m_pTable->horizontalHeader()->hide();
  m_pTable->verticalHeader()->hide();
  m_pTable->horizontalHeader()->setStretchLastSection(true);
  m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pTable->setSelectionMode(QAbstractItemView::SingleSelection);
  m_pTable->setDragDropMode(QAbstractItemView::DropOnly);
  m_pTable->setDefaultDropAction(Qt::IgnoreAction);
  m_pTable->setDragDropOverwriteMode(false);
  m_pTable->setDragEnabled(true);
  m_pTable->setDropIndicatorShown(false);
  m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_pTable->setShowGrid(false);
  connect(m_pAdd, SIGNAL(clicked(bool)), this, SLOT(slotButtonAdd()));
  connect(m_pClear, SIGNAL(clicked(bool)), this, SLOT(slotButtonClear()));
  connect(m_pTable, SIGNAL(clicked(const QModelIndex&)), this, SLOT(slotClick(const QModelIndex&)));
  connect(m_pTable, SIGNAL(activated(const QModelIndex&)), this,
          SLOT(slotActivated(const QModelIndex&)));
  // m_dDpi starts at 0, so this first call passes UpdateStyle's threshold and applies the sheets.
  // It needs the table and the model to be in place already.
  UpdateStyle(1.0);
  // With the window as its context, the key works while the focus is elsewhere in the same window,
  // not only in the table.
  auto* remove = new QShortcut(QKeySequence::Delete, m_pTable, nullptr, nullptr,
                               Qt::WindowShortcut);
  connect(remove, SIGNAL(activated()), this, SLOT(slotDeletedShortcut()));
  // Queued, so the rows are updated from the event loop after FinishProbe has returned, not inside
  // it.
  connect(this, &QVideoPlaylist::_onCheckDuration, this, &QVideoPlaylist::_onSlotCheckDuration,
          Qt::QueuedConnection);
  connect(&m_oTimer, &QTimer::timeout, this, &QVideoPlaylist::_onThreadFunc);
  m_oTimer.start(100);
}

QVideoPlaylist::~QVideoPlaylist() {
  // Stopped first so that no new probe starts. The media of a running probe has no parent object
  // and is deleted here.
  m_oTimer.stop();
  delete m_pCheckMedia;
}

void QVideoPlaylist::AddFiles(QStringList& files, bool play) {
  // Taken before appending, this is the row the first accepted file will get, and the one that
  // play activates.
  const int first = m_pModel->rowCount();
  QStringList named;
  for (const QString& file : files) {
    if (IsFileNameText(file)) {
      named << file;
      continue;
    }
    // Kept, such a name would come back from the playlist file as another file's.
    std::fprintf(stderr, "clipdeck: \"%s\" is not added to the playlist: no file has such a name\n",
                 qUtf8Printable(QString(file).replace(QChar(0), QChar(0xFFFD))));
  }
  if (named.isEmpty()) return;
  QStringList paths;
  for (int i = 0; i < named.size(); ++i) {
    const QFileInfo info(named[i]);
    auto* name = new QStandardItem(info.fileName());
    name->setData(info.absoluteFilePath(), Qt::AccessibleTextRole);
    name->setDropEnabled(false);
    name->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* duration = new QStandardItem(QStringLiteral("..."));
    duration->setDropEnabled(false);
    duration->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pModel->appendRow({name, duration});
    StyleRow(m_pModel, m_pModel->rowCount() - 1, m_dDpi, false);
    if (i == 0) m_sLastDirectory = info.absolutePath();
    // The absolute path is queued, the same text as the row stores, since _onSlotCheckDuration
    // finds rows by comparing the two.
    paths << info.absoluteFilePath();
  }
  m_pTable->setColumnWidth(0, NSKelScale::Scaled(150, m_dDpi));
  m_pTable->setColumnWidth(1, NSKelScale::Scaled(50, m_dDpi));
  QueueProbes(paths);
  if (play) SelectAndActivate(first);
}

// Emits the table's own signal, so a start from code takes the same way through slotActivated as a
// user's activation. The connection is direct: fileChanged has been emitted by the time this
// returns.
void QVideoPlaylist::SelectAndActivate(int row) {
  const QModelIndex index = m_pModel->index(row, 0);
  m_pTable->setCurrentIndex(index);
  emit m_pTable->activated(index);
}

int QVideoPlaylist::CurrentRow() const {
  for (int row = 0; row < m_pModel->rowCount(); ++row) {
    const QStandardItem* item = m_pModel->item(row, 0);
    if (item && item->font().weight() > 57) return row;
  }
  return -1;
}

void QVideoPlaylist::slotClick(const QModelIndex&) {}

// Activating the row that is already current emits fileChanged again, so the file is opened anew.
void QVideoPlaylist::slotActivated(const QModelIndex& index) {
  const int current = index.row();
  for (int row = 0; row < m_pModel->rowCount(); ++row)
    StyleRow(m_pModel, row, m_dDpi, row == current);
  if (current >= 0 && current < m_pModel->rowCount()) emit fileChanged(EntryPath(m_pModel, current));
}

void QVideoPlaylist::UpdateItemStyles() {
  // Read before the loop, because StyleRow overwrites the fonts that hold the answer.
  const int current = CurrentRow();
  for (int row = 0; row < m_pModel->rowCount(); ++row)
    StyleRow(m_pModel, row, m_dDpi, row == current);
}

// With no current entry CurrentRow gives -1, so a filled list starts at row 0, while an empty one
// (-1 < -1 is false) emits the empty name. At the end the last row keeps its mark: with 3 rows and
// current 2, 2 < 2 fails.
void QVideoPlaylist::Next() {
  const int current = CurrentRow();
  if (current < m_pModel->rowCount() - 1)
    SelectAndActivate(current + 1);
  else
    emit fileChanged(QString());
}

void QVideoPlaylist::PlayCurrent() {
  if (m_pModel->rowCount() == 0) slotButtonAdd();
  // The add dialog blocks until it closes, and it may have been cancelled, so the count is tested
  // again.
  if (m_pModel->rowCount() == 0) return;
  int row = CurrentRow();
  if (row < 0) row = m_pTable->currentIndex().row();
  if (row < 0) row = 0;
  SelectAndActivate(row);
}

void QVideoPlaylist::slotButtonAdd() {
  const QString folder = !m_sLastDirectory.isEmpty()
                             ? m_sLastDirectory
                             : QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  QStringList files = QFileDialog::getOpenFileNames(
      m_pMainWindow ? m_pMainWindow : this,
      QString::fromUtf8("Добавить файлы в список воспроизведения"), folder,
      CMediaSuffixes::DialogFilter());
  // A cancelled dialog returns an empty list, for which AddFiles does nothing.
  AddFiles(files, false);
}

// Waiting probes stay queued; their results then match no row and are dropped. No fileChanged is
// emitted, and the same holds for deleting a row.
void QVideoPlaylist::slotButtonClear() { m_pModel->removeRows(0, m_pModel->rowCount()); }

void QVideoPlaylist::slotDeletedShortcut() {
  const QModelIndexList selected = m_pTable->selectionModel()->selectedRows();
  // Removing the current row takes the mark with it: CurrentRow becomes -1, and Next goes on from
  // the first entry.
  if (!selected.isEmpty()) m_pModel->removeRow(selected.first().row());
}

void QVideoPlaylist::QueueProbes(const QStringList& paths) {
  CTemporaryCS lock(&m_oCS);
  for (const QString& path : paths)
    if (!m_mapQueue.contains(path.toLower())) m_mapQueue.insert(path, true);
}

// Runs on the timer in the GUI thread. A non-empty m_sCheckFile means that a probe is under way,
// and each tick then only checks its age.
void QVideoPlaylist::_onThreadFunc() {
  if (!m_sCheckFile.isEmpty()) {
    // libVLC bounds its own parse; this only catches one that never reports at all.
    if (m_oCheckClock.elapsed() > kProbeGiveUpMs) FinishProbe();
    return;
  }
  {
    CTemporaryCS lock(&m_oCS);
    if (m_mapQueue.isEmpty()) {
      m_sCheckFile.clear();
      return;
    }
    // The map is sorted by key, so files are probed in path order, not in the order they were
    // added.
    m_sCheckFile = m_mapQueue.firstKey();
    m_mapQueue.erase(m_mapQueue.begin());
  }
  m_pCheckMedia =
      new VlcMedia(m_sCheckFile, true, static_cast<VlcInstance*>(NSBaseVideoLibrary::GetLibrary()));
  // Connected before parse is called, so that the report cannot come too early to be heard.
  connect(m_pCheckMedia, SIGNAL(parsedChanged(bool)), this, SLOT(_onVlcMediaParseChanged(bool)));
  m_oCheckClock.start();
  m_pCheckMedia->parse();
}

void QVideoPlaylist::_onVlcMediaParseChanged(bool) {
  // An empty name means the probe has already been finished, so a late report must not finish it
  // twice.
  if (m_sCheckFile.isEmpty()) return;
  FinishProbe();
}

// Ends a probe, whether reported or given up. The duration is read before the media is deleted,
// and the name is copied before it is cleared, which lets the next tick start another file. An
// unknown duration replaces "..." with "00:00".
void QVideoPlaylist::FinishProbe() {
  const qint64 duration = m_pCheckMedia ? m_pCheckMedia->duration() : -1;
  const QString file = m_sCheckFile;
  m_sCheckFile.clear();
  delete m_pCheckMedia;
  m_pCheckMedia = nullptr;
  emit _onCheckDuration(file, NSVideoPlaylist::DurationText(duration));
}

// Rows may have been removed since the probe began, so they are found by path and not by number. A
// file listed twice gets its duration in both rows.
void QVideoPlaylist::_onSlotCheckDuration(QString file, QString duration) {
  for (int row = 0; row < m_pModel->rowCount(); ++row)
    if (EntryPath(m_pModel, row) == file) m_pModel->item(row, 1)->setText(duration);
}

void QVideoPlaylist::UpdateStyle(double x) {
  // Compared with the scale last applied, so small steps add up until they count: after 1.0, 1.05
  // is ignored and 1.25 restyles.
  if (std::fabs(x - m_dDpi) < 0.1) return;
  m_dDpi = x;
  m_pTable->verticalScrollBar()->setStyleSheet(ScrollBarSheet(x));
  m_pTable->setStyleSheet(TableSheet(x));
  m_pTable->setColumnWidth(0, NSKelScale::Scaled(150, x));
  m_pTable->setColumnWidth(1, NSKelScale::Scaled(50, x));
  m_pTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  m_pTable->verticalHeader()->setDefaultSectionSize(NSKelScale::Scaled(30, x));
  // StyleRow takes its scale from m_dDpi, which must therefore be set before this.
  UpdateItemStyles();
}

void QVideoPlaylist::paintEvent(QPaintEvent*) { NSPlayerColours::PaintStyledBackground(this); }

// Places the children by hand. At scale 1 and height 400 the table gets 360, and the 30-pixel
// buttons start at 365, leaving 5 pixels above and below them.
void QVideoPlaylist::resizeEvent(QResizeEvent*) {
  const double s = NSKelScale::NativeDpi(this);
  const int a = NSKelScale::Scaled(30, s);
  const int g = NSKelScale::Scaled(10, s);
  m_pTable->setGeometry(0, 0, width(), height() - a - g);
  const int y = height() - a - NSKelScale::Scaled(5, s);
  m_pAdd->setGeometry(g, y, a, a);
  m_pClear->setGeometry(width() - g - a, y, a, a);
  UpdateStyle(s);
}
