/*
 * Places the caption bar and the content area by hand. The constructor builds the children under
 * one central widget, and UpdateLayout positions them from the panel's size and scale; a resize
 * and a new title both lead back to it. Button clicks are passed on to the ICaptionInterface and
 * do nothing while none is set. Until SetMainWindow is called, the title has no inset or centring
 * and full screen counts as off.
 */
#include "QKelMainPanel.h"

#include "CaptionInterface.h"
#include "KelMainWindow.h"
#include "QIconPushButton.h"
#include "Scale.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>

#include <cmath>

CMainArea::CMainArea(QWidget* parent) : QWidget(parent) {}
// An accepted mouse event goes no further up the widget tree. Left ignored, a left press would
// climb to QMainPanel, which turns it into a window move.
void CMainArea::mousePressEvent(QMouseEvent* event) { event->accept(); }
void CMainArea::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void CMainArea::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

namespace {

void FillBackground(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  // A plain child widget does not paint its palette's Window colour without this, and the parent
  // would show through.
  widget->setAutoFillBackground(true);
}

}  // namespace

QKelMainPanel::QKelMainPanel(QWidget* parent, const CMainWindowParams& params)
    : QWidget(parent),
      m_fFontPixelSize(params.m_fFontPixelSize),
      m_nCaptionHeight(params.m_nCaptionHeight) {
  setObjectName(QStringLiteral("mainPanel"));
  auto* layout = new QGridLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  m_pCentral = new QWidget(this);
  m_pCentral->setObjectName(QStringLiteral("maincentralWidget"));
  m_pCentral->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  FillBackground(m_pCentral, QColor(params.m_oBackground.red, params.m_oBackground.green,
                                    params.m_oBackground.blue));
  layout->addWidget(m_pCentral);

  m_pTitle = new QLabel(params.m_sTitle, m_pCentral);
  m_pTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QFont font(params.m_sFontFamily);
  font.setWeight(QFont::Normal);
  font.setStyle(QFont::StyleNormal);
  font.setUnderline(false);
  font.setStrikeOut(false);
  font.setPixelSize(int(params.m_fFontPixelSize));
  m_pTitle->setFont(font);
  m_pTitle->setStyleSheet(QStringLiteral("QLabel { background-color : transparent; color : white; }"));
  if (params.m_sTitle.isEmpty()) m_pTitle->hide();

  m_pMinimize = new QIconPushButton(m_pCentral, true, QStringLiteral("min"));
  m_pMinimize->setObjectName(QStringLiteral("pushButtonMinimize"));
  m_pMaximize = new QIconPushButton(m_pCentral, true, QStringLiteral("max1"));
  m_pMaximize->setObjectName(QStringLiteral("pushButtonMaximize"));
  m_pClose = new QIconPushButton(m_pCentral, true, QStringLiteral("close"));
  m_pClose->setObjectName(QStringLiteral("pushButtonClose"));
  connect(m_pMinimize, &QPushButton::clicked, this, &QKelMainPanel::pushButtonMinimizeClicked);
  connect(m_pMaximize, &QPushButton::clicked, this, &QKelMainPanel::pushButtonMaximizeClicked);
  connect(m_pClose, &QPushButton::clicked, this, &QKelMainPanel::pushButtonCloseClicked);

  m_pContentArea = new CMainArea(m_pCentral);
  FillBackground(m_pContentArea, QColor(255, 255, 255));
  UpdateLayout();
}

void QKelMainPanel::SetMaximized(bool maximized) {
  m_pMaximize->SetIcons(maximized ? QStringLiteral("max2") : QStringLiteral("max1"));
}

void QKelMainPanel::SetTitle(const QString& text) {
  m_pTitle->setText(text);
  // A centred title's position depends on the width of its text.
  UpdateLayout();
}

void QKelMainPanel::pushButtonMinimizeClicked() {
  if (m_pCaption) m_pCaption->OnMinimize();
}
void QKelMainPanel::pushButtonMaximizeClicked() {
  if (m_pCaption) m_pCaption->OnMaximize();
}
void QKelMainPanel::pushButtonCloseClicked() {
  if (m_pCaption) m_pCaption->OnClose();
}

void QKelMainPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateLayout();
}

void QKelMainPanel::UpdateLayout() {
  using NSKelScale::Scaled;
  const double s = NSKelScale::NativeDpi(this);
  // The applied scale starts at 0, so the constructor's layout already sets the font size.
  if (std::fabs(s - m_dAppliedScale) > 0.1) {
    QFont font = m_pTitle->font();
    font.setPixelSize(int(std::trunc(m_fFontPixelSize * s)));
    m_pTitle->setFont(font);
  }
  m_dAppliedScale = s;

  // With a 29 pixel caption at scale 1.5, h and b are 43 (43.5 cut), margin is 4 and the buttons'
  // share r is 4 + 3 * 43 = 133.
  const int h = Scaled(m_nCaptionHeight, s);
  const int b = h;
  const int margin = Scaled(3, s);
  const int r = margin + 3 * b;
  int l = m_pMainWindow ? Scaled(m_pMainWindow->GetParams().m_nCaptionTextInset, s) : 0;
  const bool fullScreen = m_pMainWindow && m_pMainWindow->IsFullScreen();
  m_pCentral->setGeometry(0, 0, width(), height());

  const int w = width() - r - l;
  // Centring first keeps a share r free on the left to balance the buttons. With l = 4, r = 90 and
  // w = 706, a text of 100 starts at 4 + 90 + 258 = 352. A text of 650 does not fit that way and
  // is centred in w alone, at 4 + 28 = 32. A longer one stays at the inset.
  if (m_pMainWindow && m_pMainWindow->GetParams().m_nCaptionCentring == 1) {
    const int t = QFontMetrics(m_pTitle->font()).horizontalAdvance(m_pTitle->text());
    if (w - r >= t)
      l += r + (w - r - t) / 2;
    else if (w > t)
      l += (w - t) / 2;
  }
  m_pTitle->setGeometry(l, 0, w, h);

  m_pClose->setGeometry(width() - b - margin, 0, b, b);
  m_pMaximize->setGeometry(width() - 2 * b - margin, 0, b, b);
  m_pMinimize->setGeometry(width() - 3 * b - margin, 0, b, b);

  // The title is not hidden in full screen: the content area was created last, so it is stacked
  // above the title and covers it.
  if (fullScreen)
    m_pContentArea->setGeometry(0, 0, width(), height());
  else
    m_pContentArea->setGeometry(0, h, width(), height() - h);
  // isHidden is the button's own state. isVisible is also false while a parent is hidden, so it
  // could not tell whether the buttons need switching.
  if (m_pClose->isHidden() != fullScreen) {
    m_pClose->setVisible(!fullScreen);
    m_pMaximize->setVisible(!fullScreen);
    m_pMinimize->setVisible(!fullScreen);
  }
}
