/*
 * Shows a picture through a child label whose geometry is the zoom and the scroll position, while
 * the label's pixmap carries the turn. OpenFile reads the picture and resets turn and zoom;
 * UpdateLayout and PlacePicture then place the label and fetch the whole picture once the reduced
 * one is too small. The decoded image is kept unturned, so each comparison or new pixmap has to
 * apply the rotation itself. Turns stay in memory until SaveRotation, which must run before
 * another picture replaces the path, index and stamp it uses.
 */
#include "ImageView.h"

#include "FooterPanel.h"
#include "PictureFiles.h"
#include "TitleChanger.h"

#include <FileNameText.h>
#include <ProgramArguments.h>
#include <QIconPushButton.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTransform>
#include <QUrl>

#include <algorithm>
#include <cstdio>

QKelImageView::QKelImageView(QWidget* parent, QFooterPanel* footer)
    : QWidget(parent), m_pLabel(new QLabel(this)), m_pFooter(footer) {
  m_pLabel->setBackgroundRole(QPalette::Base);
  m_pLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  // The label stretches its pixmap, so zooming only changes the label's geometry.
  m_pLabel->setScaledContents(true);
  m_pLabel->setMouseTracking(true);
  m_pLabel->setAlignment(Qt::AlignCenter);
  m_pLabel->setWordWrap(true);
  // A style sheet: the frame's own sheet would win over a palette.
  m_pLabel->setStyleSheet(QStringLiteral("color: #c8c8c8;"));

  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(34, 34, 34));
  setPalette(palette);
  setAutoFillBackground(true);

  // The footer must exist with its buttons made, as each one is connected here.
  const std::pair<QFooterPanel::Button, void (QKelImageView::*)()> handlers[] = {
      {QFooterPanel::ZoomIn, &QKelImageView::slotZoomIn},
      {QFooterPanel::ZoomOut, &QKelImageView::slotZoomOut},
      {QFooterPanel::ZoomToggle, &QKelImageView::slotZoom100},
      {QFooterPanel::RotateLeft, &QKelImageView::slotRotateLeft},
      {QFooterPanel::RotateRight, &QKelImageView::slotRotateRight},
      {QFooterPanel::Previous, &QKelImageView::slotPrev},
      {QFooterPanel::Next, &QKelImageView::slotNext},
      {QFooterPanel::Print, &QKelImageView::slotPrint},
      {QFooterPanel::Delete, &QKelImageView::slotRemove}};
  for (const auto& [button, slot] : handlers)
    connect(m_pFooter->GetButton(button), &QPushButton::clicked, this, slot);

  setAcceptDrops(true);
  setMouseTracking(true);
}

QRect QKelImageView::GetPictureRect() const { return m_pLabel->geometry(); }

QString QKelImageView::GetMessage() const { return m_pLabel->text(); }

// Drops a pending turn without writing it, so callers that want it kept call SaveRotation first.
// Without a scan the caller has already set the index to match the path.
bool QKelImageView::OpenFile(const QString& path, bool scan) {
  m_nRotation = 0;
  if (scan) {
    const QFileInfo info(path);
    m_arFiles = NSLumaview::ListFolderPictures(info.absolutePath());
    // This is -1 when the folder list lacks the file. SaveRotation then writes nothing, and the
    // arrows start from the first or the last picture.
    m_nCurrentIndex = int(m_arFiles.indexOf(info.absoluteFilePath()));
  }
  // Taken before the read: a file saved during it counts as changed.
  m_oStamp = NSLumaview::StampOf(path);
  // Decoded at the size it will be shown fitted; the whole picture waits for a zoom.
  NSLumaview::Picture picture = NSLumaview::ReadPicture(path, size());
  m_sPath = path;
  m_sFormat = picture.format;
  m_bMirrored = picture.mirrored;
  m_oImage = picture.image;
  m_oFullSize = picture.fullSize;
  // Set before UpdateLayout, which in free zoom would keep the previous picture's label size.
  SetZoomMode(ZoomFit);
  m_pLabel->setPixmap(QPixmap::fromImage(m_oImage));
  UpdateLayout();
  // UpdateLayout has by now given the label the whole view, which leaves the message room to wrap.
  if (m_oImage.isNull()) {
    ShowProblem(path, picture.problem);
    return false;
  }
  if (m_pTitleChanger) m_pTitleChanger->OnTitleChanged(QFileInfo(path).fileName());
  return true;
}

// Setting a text makes the label drop its pixmap, so the turn and print slots find nothing to work
// on.
void QKelImageView::ShowProblem(const QString& path, const QString& problem) {
  const QString message = NSLumaview::ProblemMessage(path, problem);
  m_pLabel->setText(message);
  std::fprintf(stderr, "lumaview: %s\n", qUtf8Printable(message));
}

// The button shows what a click would do next: the actual size while fitted, fitting while zoomed.
void QKelImageView::SetZoomMode(ZoomMode mode) {
  m_eZoomMode = mode;
  m_pFooter->SetActualSizeIcon(mode == ZoomFit);
}

// Quarter turns swap the sides: a 4000x3000 picture turned by 90 is shown as 3000x4000. A half
// turn leaves them.
QSize QKelImageView::ShownSize() const {
  const bool quarter = m_nRotation == 90 || m_nRotation == -90;
  return quarter ? m_oFullSize.transposed() : m_oFullSize;
}

// The label is measured turned and the decoded image is not, so the latter's sides are swapped
// first. A 1000x750 decoding turned by 90 counts as 750x1000, and a label 900 wide asks for the
// whole picture.
void QKelImageView::DecodeWholeIfShownLarger() {
  if (m_oImage.isNull() || m_oImage.size() == m_oFullSize) return;
  const bool quarter = m_nRotation == 90 || m_nRotation == -90;
  const QSize decoded = quarter ? m_oImage.size().transposed() : m_oImage.size();
  if (m_pLabel->width() > decoded.width() || m_pLabel->height() > decoded.height())
    DecodeWhole();
}

// Reads the file again without a size limit and changes neither the turn nor the label's geometry.
// Does nothing when the whole picture is already held.
void QKelImageView::DecodeWhole() {
  if (m_oImage.isNull() || m_oImage.size() == m_oFullSize) return;
  const NSLumaview::Picture whole = NSLumaview::ReadPicture(m_sPath);
  // A file changed or gone meanwhile: the reduced picture stays.
  if (whole.image.isNull() || whole.image.size() != m_oFullSize) return;
  m_oImage = whole.image;
  // The image comes unturned from the file, so the current turn is applied anew.
  m_pLabel->setPixmap(QPixmap::fromImage(m_oImage).transformed(QTransform().rotate(m_nRotation),
                                                               Qt::FastTransformation));
}

int QKelImageView::Extent() const { return ShownSize().width(); }

bool QKelImageView::IsPictureLarger() const {
  return !m_oImage.isNull() &&
         (m_pLabel->width() > width() || m_pLabel->height() > height());
}

// Run after a new picture, a turn or a resize. A picture that fits the view is shown at its own
// size, never enlarged; a larger one is shrunk to fit.
void QKelImageView::UpdateLayout() {
  if (m_oImage.isNull()) {
    m_pLabel->setGeometry(0, 0, width(), height());
    return;
  }
  // Free zoom keeps the label's size and only brings its position back within bounds.
  if (m_eZoomMode == ZoomFree) {
    const QRect r = m_pLabel->geometry();
    PlacePicture(r.x(), r.y(), r.width(), r.height());
    return;
  }
  const int pw = ShownSize().width(), ph = ShownSize().height();
  const int vw = width(), vh = height();
  if (vw < pw || vh < ph) {
    // The relatively wider picture takes the full width, otherwise the full height. For 4000x3000
    // in a 1000x800 view, 1.33 exceeds 1.25, so the label becomes 1000x750 with 25 pixels above
    // it.
    if (double(pw) / ph > double(vw) / vh) {
      const int h = int(double(vw) / pw * ph);
      m_pLabel->setGeometry(0, (vh - h) / 2, vw, h);
    } else {
      const int w = int(double(vh) / ph * pw);
      m_pLabel->setGeometry((vw - w) / 2, 0, w, vh);
    }
  } else {
    m_pLabel->setGeometry((vw - pw) / 2, (vh - ph) / 2, pw, ph);
  }
  DecodeWholeIfShownLarger();
}

namespace {

// One axis of PlacePicture: a larger picture always covers the view, a smaller one is
// centred.
int PlaceAxis(int position, int size, int view) {
  // With size 1000 and view 800 the position stays within -200 to 0: 50 becomes 0, and -300
  // becomes -200.
  if (view < size) {
    if (position > 0) position = 0;
    if (size + position < view) position = view - size;
    return position;
  }
  return (view - size) / 2;
}

}  // namespace

void QKelImageView::PlacePicture(int x, int y, int w, int h) {
  m_pLabel->setGeometry(PlaceAxis(x, w, width()), PlaceAxis(y, h, height()), w, h);
  DecodeWholeIfShownLarger();
}

void QKelImageView::UpdateCursor(bool dragging) {
  if (!IsPictureLarger())
    setCursor(Qt::ArrowCursor);
  else
    setCursor(dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}

// Scales the label about its own centre: at x 100 and 400 wide, a factor of 1.2 gives 480 wide at
// x 60. PlacePicture then centres or clamps the result.
void QKelImageView::Zoom(double factor) {
  SetZoomMode(ZoomFree);
  const QRect r = m_pLabel->geometry();
  const double w = r.width() * factor, h = r.height() * factor;
  const double x = r.x() + r.width() * 0.5 - w * 0.5;
  const double y = r.y() + r.height() * 0.5 - h * 0.5;
  PlacePicture(int(x), int(y), int(w), int(h));
  UpdateCursor(false);
}

void QKelImageView::slotZoomIn() {
  if (m_oImage.isNull() || Extent() <= 0) return;
  // Tested before the step, so the last one may end at up to 9.6 times the picture's size.
  if (double(m_pLabel->width()) / Extent() > 8) return;
  Zoom(1.2);
}

void QKelImageView::slotZoomOut() {
  if (m_oImage.isNull() || Extent() <= 0) return;
  // Shrinking stops only when the label is below a fifth of the picture and also smaller than the
  // view both ways. A 10000 pixel wide picture may thus go below a fifth until it fits the window.
  if (double(m_pLabel->width()) / Extent() < 0.2 && m_pLabel->width() < width() &&
      m_pLabel->height() < height())
    return;
  Zoom(0.8);
}

// From free zoom it goes back to fitting; from fitting it goes to the actual size.
void QKelImageView::slotZoom100() {
  if (m_oImage.isNull() || m_pLabel->width() <= 0) return;
  if (m_eZoomMode == ZoomFree) {
    SetZoomMode(ZoomFit);
    UpdateLayout();
    return;
  }
  // The picture's own size, not the fitted label scaled back: the label's rounded height
  // would come back a pixel or two short.
  const QRect r = m_pLabel->geometry();
  const QSize actual = ShownSize();
  const double w = actual.width(), h = actual.height();
  const double x = r.x() + r.width() * 0.5 - w * 0.5;
  const double y = r.y() + r.height() * 0.5 - h * 0.5;
  // When the view holds the whole picture, fitting already shows the actual size, so the mode
  // stays ZoomFit.
  if (width() < int(w) || height() < int(h)) {
    SetZoomMode(ZoomFree);
    PlacePicture(int(x), int(y), int(w), int(h));
    UpdateCursor(false);
  } else {
    SetZoomMode(ZoomFit);
    UpdateLayout();
  }
}

// Turns the pixmap on show and leaves the decoded image alone. The angle wraps from -270 to 90,
// and back at 0 there is no turn left to write.
void QKelImageView::slotRotateLeft() {
  const QPixmap pixmap = m_pLabel->pixmap(Qt::ReturnByValue);
  if (pixmap.isNull()) return;
  m_nRotation -= 90;
  if (m_nRotation == -270) m_nRotation = 90;
  m_pLabel->setPixmap(pixmap.transformed(QTransform().rotate(-90), Qt::FastTransformation));
  UpdateLayout();
}

// The mirror of slotRotateLeft: 180 goes on to -90 in place of 270, so both slots keep the angle
// within -180 to 180.
void QKelImageView::slotRotateRight() {
  const QPixmap pixmap = m_pLabel->pixmap(Qt::ReturnByValue);
  if (pixmap.isNull()) return;
  m_nRotation += 90;
  if (m_nRotation == 270) m_nRotation = -90;
  m_pLabel->setPixmap(pixmap.transformed(QTransform().rotate(90), Qt::FastTransformation));
  UpdateLayout();
}

void QKelImageView::Step(int delta) {
  // Must come first: it needs the index, stamp and angle of the picture being left.
  SaveRotation();
  if (m_arFiles.isEmpty()) return;
  const int count = int(m_arFiles.size());
  // Wraps at both ends: with 5 files, index 4 steps on to 0 and index 0 steps back to 4.
  if (delta > 0)
    m_nCurrentIndex = m_nCurrentIndex + 1 >= count ? 0 : m_nCurrentIndex + 1;
  else
    m_nCurrentIndex = m_nCurrentIndex - 1 < 0 ? count - 1 : m_nCurrentIndex - 1;
  const QString next = m_arFiles[m_nCurrentIndex];
  OpenFile(next, false);
}

void QKelImageView::slotNext() { Step(1); }
void QKelImageView::slotPrev() { Step(-1); }

// Tries the gentlest way first: turning the JPEG in place, then, if nothing would be lost,
// encoding the whole picture again. Nothing is written for a turn of 0 or a picture outside the
// folder list.
void QKelImageView::SaveRotation() {
  if (m_oImage.isNull() || m_nRotation == 0 || m_nCurrentIndex < 0 ||
      m_nCurrentIndex >= m_arFiles.size())
    return;
  const QString& path = m_arFiles[m_nCurrentIndex];
  // A file saved again or replaced since it was read holds a picture the user has not
  // seen turned; so does the one this view wrote already.
  if (NSLumaview::StampOf(path) != m_oStamp) {
    std::fprintf(stderr, "lumaview: \"%s\" changed since it was shown; the turn is not written.\n",
                 qUtf8Printable(QFileInfo(path).fileName()));
    return;
  }
  QString format = m_sFormat;
  if (format.isEmpty()) {
    format = QFileInfo(path).suffix();
    // The suffix is brought to the name the JPEG test below compares with.
    if (format == QLatin1String("jpg")) format = QStringLiteral("jpeg");
  }
  // JPEG blocks turn without a new encoding, which would lose quality and the EXIF data.
  if (format == QLatin1String("jpeg") && NSLumaview::TurnJpegFile(path, m_nRotation, m_bMirrored))
    return;
  // One turned picture written back would drop what the view never showed.
  const QString lost = NSLumaview::WhatATurnWouldLose(path);
  if (!lost.isEmpty()) {
    std::fprintf(stderr, "lumaview: \"%s\" is not turned in its file: %s.\n",
                 qUtf8Printable(QFileInfo(path).fileName()), qUtf8Printable(lost));
    return;
  }
  // The image may still be the one reduced to the window, so the whole picture is fetched before
  // it is turned for the file.
  DecodeWhole();
  const QImage turned =
      m_oImage.transformed(QTransform().rotate(m_nRotation), Qt::FastTransformation);
  NSLumaview::WriteTurnedPicture(turned, path, format);
}

// A pending turn is not written first, since the file is about to leave the folder.
void QKelImageView::slotRemove() {
  if (m_nCurrentIndex == -1 || m_arFiles.isEmpty()) return;
  // A picture the trash refuses is still there: it stays shown, its turn still pending.
  if (!MoveToRecycleBin(m_arFiles[m_nCurrentIndex])) {
    std::fprintf(stderr, "lumaview: \"%s\" cannot be moved to the trash; it stays.\n",
                 qUtf8Printable(QFileInfo(m_arFiles[m_nCurrentIndex]).fileName()));
    return;
  }
  // The neighbour is picked from the old list; deleting the last of 3 pictures, index 2, goes on
  // to index 0. The scan in OpenFile then finds its index in the new list.
  m_nCurrentIndex = m_nCurrentIndex + 1 >= m_arFiles.size() ? 0 : m_nCurrentIndex + 1;
  // A copy: the scan replaces the list that an element reference would point into.
  const QString next = m_arFiles[m_nCurrentIndex];
  OpenFile(next, true);
}

void QKelImageView::slotPrint() {
  if (m_oImage.isNull() || m_pLabel->pixmap(Qt::ReturnByValue).isNull()) return;
  QPrinter printer(QPrinter::ScreenResolution);
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  DecodeWhole();  // the whole picture goes to paper, not the one fitted to the screen
  // Fetched after DecodeWhole, which may have replaced the label's pixmap.
  const QPixmap pixmap = m_pLabel->pixmap(Qt::ReturnByValue);
  QPainter painter(&printer);
  const QRect viewport = painter.viewport();
  QSize size = pixmap.size();
  // The largest size of the same shape within the page: 4000x3000 on 800x1000 becomes 800x600.
  // Viewport and window together map the pixmap's pixels onto that area, so it is drawn unscaled
  // at 0, 0.
  size.scale(viewport.size(), Qt::KeepAspectRatio);
  painter.setViewport(viewport.x(), viewport.y(), size.width(), size.height());
  painter.setWindow(pixmap.rect());
  painter.drawPixmap(0, 0, pixmap);
}

void QKelImageView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Left)
    slotPrev();
  else if (event->key() == Qt::Key_Right)
    slotNext();
  else
    event->ignore();
}

// A key press on a watched object ends here, whether or not the view has a use for the key.
bool QKelImageView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    keyPressEvent(static_cast<QKeyEvent*>(event));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void QKelImageView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    m_bDragging = true;
    m_oPressPoint = event->globalPos() - pos();
    // A drag is reckoned from the label's place at the press, so being stopped at an edge adds no
    // error to later moves.
    m_nPressLabelX = m_pLabel->x();
    m_nPressLabelY = m_pLabel->y();
    event->accept();
    if (IsPictureLarger()) setCursor(Qt::ClosedHandCursor);
  }
  setFocus(Qt::OtherFocusReason);
}

void QKelImageView::mouseMoveEvent(QMouseEvent* event) {
  UpdateCursor(m_bDragging);
  if (!m_bDragging) return;
  // A side smaller than the view stays put; a larger one keeps covering it. With view 800, size
  // 1000 and a start of -100, moving by 150 stops at 0 and by -150 at -200.
  const auto axis = [](int remembered, int size, int view, int moved) {
    if (size < view) return remembered;
    return std::max(std::min(0, remembered + moved), view - size);
  };
  const QPoint moved = event->globalPos() - m_oPressPoint;
  m_pLabel->move(axis(m_nPressLabelX, m_pLabel->width(), width(), moved.x()),
                 axis(m_nPressLabelY, m_pLabel->height(), height(), moved.y()));
}

void QKelImageView::mouseReleaseEvent(QMouseEvent*) {
  m_bDragging = false;
  UpdateCursor(false);
}

void QKelImageView::wheelEvent(QWheelEvent* event) {
  // Zooming during a drag would change the label's size under its remembered position.
  if (m_bDragging) return;
  if (event->angleDelta().y() > 0)
    slotZoomIn();
  else
    slotZoomOut();
}

// A fitted picture is fitted again, and a larger window may call for the whole decoding.
void QKelImageView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateLayout();
}

void QKelImageView::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Only the suffix is judged here; whether the file can be read shows in OpenFile.
  if (urls.size() == 1 && NSLumaview::IsPictureSuffix(QFileInfo(urls[0].toString()).suffix()))
    event->acceptProposedAction();
}

void QKelImageView::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() != 1) return;
  SaveRotation();  // the shown picture is left, as by the arrows
  QString path = urls[0].toString();
  if (urls[0].isLocalFile() && !DroppedFileText(urls[0], &path)) {
    ShowProblem(path, RefusedArgumentProblem());
    event->acceptProposedAction();
    return;
  }
  // The scan makes the arrows browse the dropped file's folder.
  OpenFile(path, true);
  event->acceptProposedAction();
}
