/*
 * Gives a plain widget one background colour through both its style sheet and its palette, and
 * draws the style-sheet part from the widget's own paint event.
 */
#include "BackgroundColour.h"

#include <QPainter>
#include <QPalette>
#include <QStyleOption>
#include <QString>
#include <QWidget>

namespace NSPlayerColours {

QString BackgroundStyle(int r, int g, int b) {
  // Just the low eight bits count: 34 gives "22", 5 gives "05" and 256 wraps to "00".
  auto hex = [](int v) { return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')); };
  return "background-color:#" + hex(r) + hex(g) + hex(b) + ";";
}

void SetBackgroundColor(QWidget* widget, int r, int g, int b) {
  widget->setStyleSheet(BackgroundStyle(r, g, b));
  QPalette palette = widget->palette();
  palette.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(r, g, b, 255)));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

void PaintStyledBackground(QWidget* widget) {
  QStyleOption option;
  option.initFrom(widget);
  QPainter painter(widget);
  widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
}

}  // namespace NSPlayerColours
