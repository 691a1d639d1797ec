// The current path of the content interpreter: subpaths of user-space points,
// each point flagged on-curve (0) or Bezier control point (1). A curve segment
// is always three points flagged 1, 1, 0; every subpath starts and ends with an
// on-curve point. The CTM is applied only when the path is used.
//
// Ownership: a path owns its subpaths; copy() is deep. Thread: one thread at a
// time. Failure: none; lineTo and curveTo need a current point (the operators
// check GfxState::isCurrentPoint first).
#ifndef LECTIO_CONTENT_GFXPATH_H
#define LECTIO_CONTENT_GFXPATH_H

#include <memory>
#include <vector>

class GfxSubpath {
 public:
  GfxSubpath(double x, double y);

  int getNumPoints() const { return static_cast<int>(xs_.size()); }
  double getX(int i) const { return xs_[size_t(i)]; }
  double getY(int i) const { return ys_[size_t(i)]; }
  bool getCurve(int i) const { return curveFlags_[size_t(i)] != 0; }
  double getLastX() const { return xs_.back(); }
  double getLastY() const { return ys_.back(); }
  bool isClosed() const { return closed_; }

  void lineTo(double x, double y);
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  // Adds the first point again unless the last point equals it exactly.
  void close();

 private:
  void append(double x, double y, int curve);

  std::vector<double> xs_;
  std::vector<double> ys_;
  std::vector<int> curveFlags_;
  bool closed_ = false;
};

class GfxPath {
 public:
  GfxPath();
  std::unique_ptr<GfxPath> copy() const { return std::make_unique<GfxPath>(*this); }

  // A pending move or at least one subpath.
  bool isCurrentPoint() const { return pendingStart_ || !subpaths_.empty(); }
  // A pending move and no segment drawn yet.
  bool isPendingOnly() const { return subpaths_.empty(); }
  bool hasPendingStart() const { return pendingStart_; }
  double getStartX() const { return startX_; }
  double getStartY() const { return startY_; }
  int getNumSubpaths() const { return static_cast<int>(subpaths_.size()); }
  const GfxSubpath* getSubpath(int i) const { return &subpaths_[size_t(i)]; }
  double getLastX() const { return subpaths_.back().getLastX(); }
  double getLastY() const { return subpaths_.back().getLastY(); }

  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void close();

 private:
  // A pending move, or a closed last subpath, starts a new subpath.
  GfxSubpath& segmentStart();

  bool pendingStart_ = false;
  double startX_ = 0;
  double startY_ = 0;
  std::vector<GfxSubpath> subpaths_;
};

#endif  // LECTIO_CONTENT_GFXPATH_H
