// Not part of the interface: the background of the player's plain widgets, as a style sheet
// ("background-color:#rrggbb;") and as the palette's window brush. GUI thread.
#pragma once

class QString;
class QWidget;

namespace NSPlayerColours {

// "background-color:#" and the components in two lower-case hexadecimal digits, then ";".
QString BackgroundStyle(int r, int g, int b);
void SetBackgroundColor(QWidget* widget, int r, int g, int b);
// Paints the style-sheet background of a plain widget (its paint event calls this).
void PaintStyledBackground(QWidget* widget);

}  // namespace NSPlayerColours
