// Not part of the interface: dictionary entries shared by the mesh shadings.
#ifndef LECTIO_CONTENT_SHADING_MESHENTRIES_P_H
#define LECTIO_CONTENT_SHADING_MESHENTRIES_P_H

#include "content/shading/GfxShading.h"

class PdfDict;

// An integer entry within low..high; reports "Missing or invalid <key>" or
// "Invalid <key>" otherwise.
bool readMeshInteger(PdfDict* dict, const char* key, int low, int high, int* value);

// Decode: the coordinate ranges and up to 32 colour pairs; needs
// decode->bitsPerComponent.
bool readMeshDecodeArray(PdfDict* dict, MeshDecode* decode);

// Meshes stop decoding past these counts, so that no stream makes a shading
// hold more than a bounded amount; the data read so far is kept.
constexpr int meshMaxVertices = 1 << 21;
constexpr int meshMaxPatches = 1 << 19;

#endif  // LECTIO_CONTENT_SHADING_MESHENTRIES_P_H
