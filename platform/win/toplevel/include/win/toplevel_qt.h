// Not Windows calls: where the Qt widgets of a program meet the top-level windows of
// <win/toplevel.h>. GUI thread only.
#pragma once

#include <win/windef.h>

class QPixmap;
class QWidget;

// The Qt widget that stands for a live top-level window; null for any other handle. Child
// widgets placed in it are the window's content; when the window is destroyed they are
// taken out (hidden, without parent) and stay their creator's to delete.
QWidget* KelWidgetOfWindow(HWND hwnd);

// An icon handle for a window class, made from a pixmap; freed with DestroyIcon.
HICON KelIconFromPixmap(const QPixmap& pixmap);
