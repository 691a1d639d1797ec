/*
 * Recognises quarter turns within one degree and builds the matrix that turns a page about its
 * centre.
 */
#include "QuarterTurn.h"

#include <cmath>

namespace NSQRenderer {

bool IsQuarterTurn(double radians) {
  const double degrees = radians * 180.0 / M_PI;
  return std::fabs(degrees - 90) <= 1 || std::fabs(degrees - 270) <= 1;
}

QTransform QuarterTurnAbout(double x, double y, double width, double height) {
  const double cx = static_cast<float>(x + width / 2);
  const double cy = static_cast<float>(y + height / 2);
  QTransform turn;
  // Qt applies the last call first: centre to origin, turn, then back.
  turn.translate(cx, cy);
  turn.rotate(90);
  turn.translate(-cx, -cy);
  return turn;
}

}  // namespace NSQRenderer
