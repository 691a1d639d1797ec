/*
 * Builds the window in which a picture view fills the content area above a footer strip, and hands
 * files, keys and problems on to that view. Free functions pick the command line's picture or,
 * failing that, the argument to report. The view holds the window as its title changer, so file
 * names come back through OnTitleChanged.
 */
#include "MainWindow.h"

#include "FooterPanel.h"
#include "ImageView.h"
#include "PictureFiles.h"

#include <NativeKeys.h>
#include <QIconPushButton.h>
#include <QKelMainPanel.h>
#include <Scale.h>
#include <win/toplevel.h>

#include <QFileInfo>
#include <QKeyEvent>

namespace NSLumaview {

QString ProgramTitle() { return QString::fromUtf8("К4 Галерея"); }

CMainWindowParams ProgramParams() {
  return KelProgramParams(ProgramTitle(), QStringLiteral("Lumaview"));
}

QString PictureFromArguments(const QStringList& arguments) {
  // Index 0 is the program's name; the signed index starts at -1 for an empty list, which skips
  // the loop.
  for (qsizetype i = arguments.size() - 1; i >= 1; --i)
    if (QFileInfo(arguments[i]).isFile()) return arguments[i];
  return QString();
}

QString UnopenedArgument(const QStringList& arguments) {
  if (!PictureFromArguments(arguments).isEmpty()) return QString();
  // No argument is a file here: "-x gone.png" gives gone.png, and "-x" alone gives an empty
  // string.
  for (qsizetype i = arguments.size() - 1; i >= 1; --i)
    if (!arguments[i].startsWith('-')) return arguments[i];
  return QString();
}

}  // namespace NSLumaview

MainWindow::MainWindow(const CMainWindowParams* params) : CKelMainWindow(params) {
  m_pFooter = new QFooterPanel(GetContentArea());
  QPalette palette = m_pFooter->palette();
  const CMainWindowColour& c = GetParams().m_oBackground;
  palette.setColor(QPalette::All, QPalette::Window, QColor(c.red, c.green, c.blue));
  m_pFooter->setPalette(palette);
  m_pFooter->setAutoFillBackground(true);

  m_pView = new QKelImageView(GetContentArea(), m_pFooter);
  m_pView->SetTitleChanger(this);
  OnLayout();
  m_pFooter->show();
  m_pView->show();

  // An event filter runs before its target, so the view sees the footer's and buttons' events
  // first.
  m_pFooter->installEventFilter(m_pView);
  for (int i = 0; i < QFooterPanel::ButtonCount; ++i)
    m_pFooter->GetButton(QFooterPanel::Button(i))->installEventFilter(m_pView);
}

MainWindow::~MainWindow() { m_pView->SaveRotation(); }

void MainWindow::OnLayout() {
  if (!m_pFooter || !m_pView) return;
  const QSize area = GetContentArea()->size();
  const int footer = NSKelScale::Scaled(QFooterPanel::kFooterHeight, GetScale());
  // In an area 600 high with a scaled footer of 60, the footer starts at 540 and the view covers
  // rows 0 to 539.
  m_pFooter->setGeometry(0, area.height() - footer, area.width(), footer);
  m_pView->setGeometry(0, 0, area.width(), area.height() - footer);
}

// Only the arrows browse; every other key reaches the view as no key.
void MainWindow::OnNativeKeyDown(int key, bool alt, bool ctrl, bool shift) {
  const int qtKey =
      NSKelNativeKeys::QtKey(key, {{VK_LEFT, Qt::Key_Left}, {VK_RIGHT, Qt::Key_Right}});
  QKeyEvent event = NSKelNativeKeys::KeyPress(qtKey, alt, ctrl, shift);
  ForwardKey(&event);
}

void MainWindow::ForwardKey(QKeyEvent* event) { m_pView->HandleKey(event); }

bool MainWindow::OnClose() { return CloseAndQuit(); }

void MainWindow::OnTitleChanged(const QString& fileName) {
  SetTitle(NSLumaview::ProgramTitle() + " - " + fileName);
}

void MainWindow::OpenFile(const QString& path) { m_pView->OpenFile(path, true); }

void MainWindow::ReportUnopened(const QString& argument) {
  // ReadPicture is called just for its reason, such as "it is a folder"; its image is dropped.
  m_pView->ShowProblem(argument, NSLumaview::ReadPicture(argument).problem);
}

void MainWindow::ReportUnopened(const QString& argument, const QString& problem) {
  m_pView->ShowProblem(argument, problem);
}
