/*
 * Builds a path from move, line, curve and close calls. A move is only remembered; segmentStart
 * turns it into a subpath when the first segment arrives, so of several moves in a row the last
 * one counts. Each subpath keeps its coordinates and curve flags in three parallel vectors that
 * grow together through append.
 */
#include "content/GfxPath.h"

namespace {
constexpr size_t initialCapacity = 16;
}

GfxSubpath::GfxSubpath(double x, double y) {
  xs_.reserve(initialCapacity);
  ys_.reserve(initialCapacity);
  curveFlags_.reserve(initialCapacity);
  append(x, y, 0);
}

void GfxSubpath::append(double x, double y, int curve) {
  xs_.push_back(x);
  ys_.push_back(y);
  curveFlags_.push_back(curve);
}

void GfxSubpath::lineTo(double x, double y) { append(x, y, 0); }

void GfxSubpath::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  append(x1, y1, 1);
  append(x2, y2, 1);
  append(x3, y3, 0);
}

void GfxSubpath::close() {
  if (xs_.back() != xs_.front() || ys_.back() != ys_.front()) append(xs_.front(), ys_.front(), 0);
  closed_ = true;
}

GfxPath::GfxPath() { subpaths_.reserve(initialCapacity); }

void GfxPath::moveTo(double x, double y) {
  pendingStart_ = true;
  startX_ = x;
  startY_ = y;
}

GfxSubpath& GfxPath::segmentStart() {
  if (pendingStart_) {
    subpaths_.emplace_back(startX_, startY_);
    pendingStart_ = false;
  } else if (subpaths_.back().isClosed()) {
    // A closed subpath ends at its first point, so drawing resumes there in a new subpath.
    const double x = subpaths_.back().getLastX(), y = subpaths_.back().getLastY();
    subpaths_.emplace_back(x, y);
  }
  return subpaths_.back();
}

void GfxPath::lineTo(double x, double y) { segmentStart().lineTo(x, y); }

void GfxPath::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  segmentStart().curveTo(x1, y1, x2, y2, x3, y3);
}

void GfxPath::close() {
  if (pendingStart_) {
    subpaths_.emplace_back(startX_, startY_);
    pendingStart_ = false;
  }
  if (!subpaths_.empty()) subpaths_.back().close();
}
