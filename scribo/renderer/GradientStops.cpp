#include "renderer/GradientStops_p.h"

#include <algorithm>
#include <cmath>

namespace ScriboRenderer {
namespace {

using Stops = std::vector<TGradientStop>;

// Each channel on the line through the two stops at t, truncated and clamped to a byte.
long Interpolate(const TGradientStop& a, const TGradientStop& b, double t) {
  long color = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double c1 = (a.color >> shift) & 0xFF;
    const double c2 = (b.color >> shift) & 0xFF;
    const double span = b.position - a.position;
    const double value = span == 0 ? c1 : (c2 - c1) / span * (t - a.position) + c1;
    const long channel = std::clamp(static_cast<long>(std::trunc(value)), 0L, 255L);
    color |= channel << shift;
  }
  return color;
}

TGradientStop At(const TGradientStop& a, const TGradientStop& b, double t) {
  return {t, Interpolate(a, b, t)};
}

// Every position within 1e-5 of the others: the stops cannot be spread over 0..1.
Stops SamePosition(const Stops& stops) {
  const double p = stops.front().position;
  const long first = stops.front().color, last = stops.back().color;
  if (p < 0) return {{0, last}, {1, last}};
  if (p > 1) return {{0, first}, {1, first}};
  return {{0, first}, {p, first}, {stops.back().position, last}, {1, last}};
}

// Indices into the sorted stops; -1 when there is none.
struct TLandmarks {
  int inMin = -1, inMax = -1, below = -1, above = -1;
};

TLandmarks FindLandmarks(const Stops& s) {
  TLandmarks m;
  for (int i = 0; i < int(s.size()); ++i) {
    const double p = s[i].position;
    if (p >= 0 && p <= 1) {
      if (m.inMin < 0 || p < s[m.inMin].position) m.inMin = i;
      if (m.inMax < 0 || p > s[m.inMax].position) m.inMax = i;
    } else if (p < 0) {
      if (m.below < 0 || p > s[m.below].position) m.below = i;
    } else if (m.above < 0 || p < s[m.above].position) {
      m.above = i;
    }
  }
  return m;
}

// The stop at `t` from the two stops the landmarks name; false when they do not exist.
bool Between(const Stops& s, int a, int b, double t, TGradientStop* out) {
  if (a < 0 || b < 0 || a >= int(s.size()) || b >= int(s.size())) return false;
  *out = At(s[a], s[b], t);
  return true;
}

// The range starts at 0: a stop close enough is moved there (its index is the start),
// else a stop is made at 0 from its neighbours and added to result.
int StartAtZero(const TLandmarks& m, Stops* stops, Stops* result) {
  Stops& s = *stops;
  if (m.inMin >= 0 && s[m.inMin].position < 0.001) {
    s[m.inMin].position = 0;
    return m.inMin;
  }
  if (m.below >= 0 && s[m.below].position > -0.001) {
    s[m.below].position = 0;
    return m.below;
  }
  TGradientStop made;
  bool found = false;
  if (m.below >= 0 && m.inMin >= 0)
    found = Between(s, m.below, m.inMin, 0, &made);
  else if (m.inMin < 0 && m.below >= 0)
    found = Between(s, m.below, m.above, 0, &made);
  else if (m.inMin < 0)
    found = Between(s, m.above, m.above + 1, 0, &made);
  else
    found = Between(s, m.inMin, m.inMin + 1, 0, &made);
  if (found) result->push_back(made);
  return m.inMin;
}

// The range ends at 1: a stop close enough is moved there (its index is the end), else
// a stop is made at 1 from its neighbours.
int EndAtOne(const TLandmarks& m, Stops* stops, TGradientStop* last, bool* madeLast) {
  Stops& s = *stops;
  if (m.inMax >= 0 && s[m.inMax].position > 0.999) {
    s[m.inMax].position = 1;
    return m.inMax;
  }
  if (m.above >= 0 && s[m.above].position < 1.001) {
    s[m.above].position = 1;
    return m.above;
  }
  if (m.inMax >= 0 && m.above >= 0)
    *madeLast = Between(s, m.inMax, m.above, 1, last);
  else if (m.inMax >= 0)
    *madeLast = Between(s, m.inMax - 1, m.inMax, 1, last);
  else if (m.below >= 0)
    *madeLast = Between(s, m.below, m.above, 1, last);
  else
    *madeLast = Between(s, m.above, m.above + 1, 1, last);
  return m.inMax;
}

}  // namespace

std::vector<TGradientStop> NormaliseGradientStops(const long* colors, const double* positions,
                                                  long count) {
  if (!colors || !positions || count <= 0) return {};
  Stops stops;
  // A position that is no number names no place, and would leave the sort unordered.
  for (long i = 0; i < count; ++i)
    if (!std::isnan(positions[i])) stops.push_back({positions[i], colors[i]});
  if (stops.empty()) return {};
  if (stops.size() == 1) return {{0, stops[0].color}, {1, stops[0].color}};
  const auto [low, high] = std::minmax_element(
      stops.begin(), stops.end(),
      [](const TGradientStop& a, const TGradientStop& b) { return a.position < b.position; });
  if (high->position - low->position <= 1e-5) return SamePosition(stops);

  std::stable_sort(stops.begin(), stops.end(), [](const TGradientStop& a, const TGradientStop& b) {
    return a.position < b.position;
  });
  const TLandmarks m = FindLandmarks(stops);
  // Every stop below 0: nothing to interpolate from, so the last colour fills the range.
  if (m.inMin < 0 && m.above < 0) return {{0, stops.back().color}, {1, stops.back().color}};

  Stops result;
  const int start = StartAtZero(m, &stops, &result);
  TGradientStop last;
  bool madeLast = false;
  const int end = EndAtOne(m, &stops, &last, &madeLast);
  if (start >= 0 && end >= start) result.insert(result.end(), stops.begin() + start, stops.begin() + end + 1);
  if (madeLast) result.push_back(last);
  return result;
}

}  // namespace ScriboRenderer
