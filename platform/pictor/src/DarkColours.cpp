// Dark mode's colours: lightness turned over (HSL) into [dark page grey, white].
#include <algorithm>
#include <cmath>

#include "pictor/PictorRenderer.h"

namespace NSPictor {
namespace {

// One channel's value for a hue t in turns. The callers add or take away a third, so t may leave 0
// to 1 by less than a turn and is brought back once.
double HueToChannel(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

}  // namespace

// Red is the lowest byte, and bits above the low 24 pass through unchanged.
long DarkModeColour(long colour) {
  const double rgb[3] = {(colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                         ((colour >> 16) & 0xFF) / 255.0};
  const double high = std::max({rgb[0], rgb[1], rgb[2]}), low = std::min({rgb[0], rgb[1], rgb[2]});
  const double lightness = (high + low) / 2, chroma = high - low;
  double hue = 0, saturation = 0;
  if (chroma > 0) {
    // A chroma above 0 keeps the lightness strictly between 0 and 1, so the divisor is not 0.
    saturation = chroma / (1 - std::fabs(2 * lightness - 1));
    if (high == rgb[0]) hue = std::fmod((rgb[1] - rgb[2]) / chroma + 6, 6);
    else if (high == rgb[1]) hue = (rgb[2] - rgb[0]) / chroma + 2;
    else hue = (rgb[0] - rgb[1]) / chroma + 4;
    hue /= 6;
  }
  const double grey = kDarkPageGrey / 255.0;
  // Black (lightness 0) becomes 1, white; white (lightness 1) becomes the page grey.
  const double turned = grey + (1 - lightness) * (1 - grey);
  const double q = turned < 0.5 ? turned * (1 + saturation) : turned + saturation - turned * saturation;
  const double p = 2 * turned - q;
  long out = colour & ~0xFFFFFFL;
  const double hues[3] = {hue + 1.0 / 3, hue, hue - 1.0 / 3};
  for (int i = 0; i < 3; ++i) {
    const double value = saturation == 0 ? turned : HueToChannel(p, q, hues[i]);
    out |= long(std::lround(std::clamp(value, 0.0, 1.0) * 255)) << (8 * i);
  }
  return out;
}

}  // namespace NSPictor
