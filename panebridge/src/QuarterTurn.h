// The quarter turn of a printed page: the core passes 0 or a quarter turn (pi/2, and hosts
// may pass 3 pi/2); both turn the page by 90 degrees about its centre, so that printer
// context and renderer place a page alike.
//
// Pure functions; any thread.
#pragma once

#include <QTransform>

namespace NSQRenderer {

// True when `radians` lies within a degree of 90 or of 270 degrees.
bool IsQuarterTurn(double radians);
// The turn by 90 degrees about the centre of the page (x, y, width, height); the centre is
// taken in single precision, as the page's place is.
QTransform QuarterTurnAbout(double x, double y, double width, double height);

}  // namespace NSQRenderer
