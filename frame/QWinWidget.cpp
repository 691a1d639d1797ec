/*
 * Becomes a child of the Qt widget behind the native window; the QObject parent is used when that
 * gives no parent widget. The handle is kept for messages.
 */
#include "QWinWidget.h"

#include <win/toplevel_qt.h>

#include <QVariant>

QWinWidget::QWinWidget(HWND parentWindow, QObject* parent, Qt::WindowFlags flags)
    : QWidget(KelWidgetOfWindow(parentWindow), flags), m_hParentWindow(parentWindow) {
  if (parent && !parentWidget()) QObject::setParent(parent);
  if (m_hParentWindow)
    setProperty("_q_embedded_native_parent_handle",
                QVariant::fromValue(qulonglong(reinterpret_cast<uintptr_t>(m_hParentWindow))));
}

void QWinWidget::Show() { show(); }
