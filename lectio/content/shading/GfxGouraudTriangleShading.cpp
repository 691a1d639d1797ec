// Types 4 and 5: triangles with a colour (or a parameter t) at each vertex.
#include "core/ErrorReport.h"
#include "core/PdfDict.h"
#include "core/Stream.h"
#include "content/shading/GfxShading.h"
#include "content/shading/MeshEntries_p.h"

// Decodes a triangle mesh into a flat list of vertices and a list of index triples into it. The
// parser reads the bit widths and the decode array, sets vertexComps, which fixes the vertex
// stride, and only then reads the vertices. Type 4 builds its triangles from the flags as soon as
// reading ends, type 5 afterwards from the row length. The getters look the triples up again, so
// shared vertices are stored once.
std::unique_ptr<GfxShading> GfxGouraudTriangleShading::parse(int type, PdfDict* dict,
                                                             Stream* str) {
  MeshDecode decode;
  int verticesPerRow = 0;
  if (!readMeshInteger(dict, "BitsPerCoordinate", 1, 32, &decode.bitsPerCoordinate) ||
      !readMeshInteger(dict, "BitsPerComponent", 1, 16, &decode.bitsPerComponent)) {
    return nullptr;
  }
  if (type == 4 ? !readMeshInteger(dict, "BitsPerFlag", 2, 8, &decode.bitsPerFlag)
                : !readMeshInteger(dict, "VerticesPerRow", 2, 2147483647, &verticesPerRow)) {
    return nullptr;
  }
  if (!readMeshDecodeArray(dict, &decode)) return nullptr;
  std::unique_ptr<GfxGouraudTriangleShading> shading(new GfxGouraudTriangleShading(type));
  shading->vertexComps = decode.nComps;
  if (!shading->readFunctions(dict, 1, true) || !shading->init(dict)) return nullptr;
  shading->readVertices(str, decode);
  if (type == 5) shading->addLatticeTriangles(verticesPerRow);
  return shading;
}

// Each vertex takes 2 + vertexComps doubles in vertexData: x, y, then the colour. A vertex cut off
// by the end of the data is dropped, and those before it are kept.
void GfxGouraudTriangleShading::readVertices(Stream* str, const MeshDecode& decode) {
  const size_t stride = 2 + static_cast<size_t>(vertexComps);
  std::vector<unsigned> flags;
  ShadingBitReader bits(str);
  double vertex[2 + gfxColorMaxComps];
  for (;;) {
    // Type 5 data carries no flags, so the value stays 0 there and is not used.
    unsigned flag = 0;
    if (shadingType == 4 && !bits.getBits(decode.bitsPerFlag, &flag)) break;
    if (!decode.readPoint(&bits, &vertex[0], &vertex[1]) || !decode.readColor(&bits, vertex + 2)) {
      break;
    }
    // Tested after a whole vertex has been decoded, so a mesh of exactly meshMaxVertices gives no
    // warning.
    if (nVertices == meshMaxVertices) {
      reportError(errSyntaxWarning, -1, "Too many vertices in shading; the rest is ignored");
      break;
    }
    vertexData.insert(vertexData.end(), vertex, vertex + stride);
    flags.push_back(flag);
    ++nVertices;
    bits.flushBits();
  }
  if (shadingType == 4) addFreeFormTriangles(flags);
}

// A flag of 0 starts a new triangle; 1 and 2 share an edge with the previous
// one. The first two flags of a strip are not examined.
void GfxGouraudTriangleShading::addFreeFormTriangles(const std::vector<unsigned>& flags) {
  // The state counts the vertices gathered for a new triangle, and 3 means that one exists to
  // extend. Flags 0 0 0 1 2 give (0, 1, 2), then (1, 2, 3), then (1, 3, 4).
  int state = 0;
  for (int n = 0; n < nVertices; ++n) {
    if (state < 2) {
      ++state;
    } else if (state == 2) {
      triangles.push_back({n - 2, n - 1, n});
      state = 3;
    } else if (flags[n] == 0) {
      // This vertex is the first of the new triangle, so two more are needed.
      state = 1;
    } else {
      const std::array<int, 3> previous = triangles.back();
      if (flags[n] == 1) {
        triangles.push_back({previous[1], previous[2], n});
      } else {
        triangles.push_back({previous[0], previous[2], n});
      }
    }
  }
}

void GfxGouraudTriangleShading::addLatticeTriangles(int verticesPerRow) {
  // The division drops an incomplete last row. Seven vertices in rows of three make two rows and
  // leave vertex 6 unused; the first cell gives (0, 1, 3) and (1, 3, 4). Fewer than two rows give
  // no triangles.
  const int rows = nVertices / verticesPerRow;
  for (int r = 0; r + 1 < rows; ++r) {
    for (int c = 0; c + 1 < verticesPerRow; ++c) {
      const int v = r * verticesPerRow + c;
      triangles.push_back({v, v + 1, v + verticesPerRow});
      triangles.push_back({v + 1, v + verticesPerRow, v + verticesPerRow + 1});
    }
  }
}

std::unique_ptr<GfxShading> GfxGouraudTriangleShading::copy() const {
  return std::unique_ptr<GfxShading>(new GfxGouraudTriangleShading(*this));
}

void GfxGouraudTriangleShading::getVertex(int i, double* x, double* y, double* color) const {
  const double* v = vertexData.data() + static_cast<size_t>(i) * (2 + vertexComps);
  *x = v[0];
  *y = v[1];
  for (int j = 0; j < vertexComps; ++j) color[j] = v[2 + j];
}

// The index must be below getNTriangles(), as it is not checked here. Each colour array needs room
// for vertexComps numbers.
void GfxGouraudTriangleShading::getTriangle(int i, double* x0, double* y0, double* color0,
                                            double* x1, double* y1, double* color1, double* x2,
                                            double* y2, double* color2) const {
  const std::array<int, 3>& t = triangles[i];
  getVertex(t[0], x0, y0, color0);
  getVertex(t[1], x1, y1, color1);
  getVertex(t[2], x2, y2, color2);
}

void GfxGouraudTriangleShading::getColor(const double* in, ColorValue* color) const {
  meshColor(in, vertexComps, color);
}
