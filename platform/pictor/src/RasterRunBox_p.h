// The box a run of glyphs spans on the device, and whether one more glyph keeps it compact:
// cairo and the kept small-glyph coverage paint a run through one mask over its box, which
// costs the box's area. Glyphs set in lines and paragraphs fill their box; a glyph that would
// make the box more than kSpread times the glyphs' own area (plus kSlack pixels) — text
// scattered over the page in one font — starts a new run instead.
//
// Owner: its user, for one run. Thread: the user's. Failure: none (a box with a non-finite
// side takes every glyph, leaving the run as it was).
#pragma once

#include <algorithm>

namespace NSPictor {

class CRunBox {
 public:
  static constexpr double kSpread = 8, kSlack = 4096;

  bool Empty() const { return !started_; }
  bool Takes(double left, double top, double right, double bottom) const {
    if (!started_) return true;
    const double area = (std::max(right_, right) - std::min(left_, left)) *
                        (std::max(bottom_, bottom) - std::min(top_, top));
    return !(area > kSpread * (own_ + (right - left) * (bottom - top)) + kSlack);
  }
  void Add(double left, double top, double right, double bottom) {
    if (!started_) {
      left_ = left, top_ = top, right_ = right, bottom_ = bottom;
    } else {
      left_ = std::min(left_, left), top_ = std::min(top_, top);
      right_ = std::max(right_, right), bottom_ = std::max(bottom_, bottom);
    }
    own_ += (right - left) * (bottom - top);
    started_ = true;
  }
  void Clear() { *this = CRunBox(); }

 private:
  bool started_ = false;
  double left_ = 0, top_ = 0, right_ = 0, bottom_ = 0, own_ = 0;
};

}  // namespace NSPictor
