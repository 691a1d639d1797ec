/*
 * Builds the player's control bar and lays it out for the current width: play/pause at the left,
 * the other buttons packed from the right edge, and the seek slider in the space between. The two
 * "used" flags decide whether a button takes up a place; hiding the button itself is left to the
 * code that sets the flag.
 */
#include "FooterPanel.h"

#include "BackgroundColour.h"
#include "VideoSlider.h"

#include <QIconPushButton.h>
#include <Scale.h>


namespace {

QIconPushButton* MakeButton(QWidget* parent, const QString& icon) {
  return new QIconPushButton(parent, true, icon, icon + "-active", icon + "-active");
}

}  // namespace

QFooterPanel::QFooterPanel(QWidget* parent) : QWidget(parent) {
  m_pPlayPause = MakeButton(this, QStringLiteral("play"));
  m_pVolume = MakeButton(this, QStringLiteral("volume"));
  m_pFullScreen = MakeButton(this, QStringLiteral("fullscreen-on"));
  m_pPlaylistButton = MakeButton(this, QStringLiteral("playlist"));
  m_pSeek = new QVideoSlider(this);
  m_pSeek->setOrientation(Qt::Horizontal);
  // The range stands for the whole duration, so a single step of 1000 is 1 % of it.
  m_pSeek->setRange(0, 100000);
  m_pSeek->setValue(0);
  m_pSeek->setSingleStep(1000);
  m_pSeek->setJumpToClick(true);
}

void QFooterPanel::setPlayPauseIcon(bool paused) {
  const QString icon = paused ? QStringLiteral("play") : QStringLiteral("pause");
  m_pPlayPause->SetIcons(icon, icon + "-active", icon + "-active");
}

void QFooterPanel::paintEvent(QPaintEvent*) { NSPlayerColours::PaintStyledBackground(this); }

void QFooterPanel::resizeEvent(QResizeEvent*) {
  const double s = NSKelScale::NativeDpi(this);
  const int side = NSKelScale::Scaled(30, s);
  const int top = NSKelScale::Scaled(5, s);
  const int gap = NSKelScale::Scaled(10, s);
  m_pPlayPause->setGeometry(gap, top, side, side);
  // At scale 1, width 400 and both flags set, the buttons start at 360, 320 and 280, and the
  // slider runs from 50 to 270.
  int x = width() - gap - side;
  if (m_bIsPlaylistUsed) {
    m_pPlaylistButton->setGeometry(x, top, side, side);
    x -= gap + side;
  }
  if (m_bIsFullScreenUsed) {
    m_pFullScreen->setGeometry(x, top, side, side);
    x -= gap + side;
  }
  m_pVolume->setGeometry(x, top, side, side);
  const int seekLeft = side + 2 * gap;
  m_pSeek->setGeometry(seekLeft, top, x - seekLeft - gap, side);
}
