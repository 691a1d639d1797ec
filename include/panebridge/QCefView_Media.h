// The view widget that shows an editor page's embedded audio or video: on the core's media
// request it lays one player widget over the page at the rectangle the page gave, and
// removes it when playback ends or the widget is resized.
//
// Ownership: the player is this widget's child; the request record stays the caller's.
// Threads: the GUI thread, as for QCefView.
#pragma once

#include <panebridge/PanebridgeExport.h>
#include <panebridge/QCefView.h>

#include <QPointer>

class QKelVideoView;

class PANEBRIDGE_EXPORT QCefView_Media : public QCefView {
  Q_OBJECT

 public:
  explicit QCefView_Media(QWidget* parent);
  ~QCefView_Media() override;

  // Places a player at the record's rectangle (this widget's coordinates) and plays the
  // record's file; while a player exists the running media keeps playing and this does
  // nothing.
  void OnMediaStart(NSEditorApi::CKelExternalMedia* data) override;
  // Hides, stops and drops the player; with isFromResize the inner view and the core view
  // take the whole widget again 100 ms later. Nothing without a player.
  void OnMediaEnd(bool isFromResize = false) override;

 protected:
  // The core view's device scale; 1 before the view exists.
  virtual double DeviceScale();

 private:
  // Guarded: the player is a child widget that others may delete while it plays.
  QPointer<QKelVideoView> m_pMediaView;
};
