// Pieces of mesh shadings whose colours come from a function of a parameter t. The raster
// renderer blends the colours of a triangle's or a patch's corners, but t is what varies
// smoothly (linearly over a triangle, bilinearly over a patch) and the function may bend or
// step anywhere between, so each shape is cut into pieces whose corners get their own
// colours. Pure geometry, any thread; nothing fails.
#ifndef LECTIO_READER_MESHPIECES_H
#define LECTIO_READER_MESHPIECES_H

#include <cstddef>

namespace Lectio {

// Pieces along each side of one of `shapes` triangles or patches: 64, fewer when the mesh
// has so many shapes that all pieces together would pass 65,536; at least 1.
int PiecesPerSide(size_t shapes);

// The 16 control points of the part of a bicubic patch (rows along s, columns along u, each
// in [0, 1]) over [s0, s1] x [u0, u1].
void PatchPart(const double in[4][4], double s0, double s1, double u0, double u1,
               double out[4][4]);

// The value at (s, u) of what is c[0][0] at (0, 0), c[0][1] at (0, 1), c[1][1] at (1, 1) and
// c[1][0] at (1, 0), blended bilinearly.
double Bilinear(const double c[2][2], double s, double u);

}  // namespace Lectio

#endif  // LECTIO_READER_MESHPIECES_H
