// Plays arbitrary bytes as a drawing-command file onto a renderer that records the paths.
#include <cstddef>
#include <cstdint>

#include "RecordingRenderer.h"
#include "pictor/MetafileToRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CRecordingRenderer renderer;
  IMetafileToRenderter player(&renderer);
  NSWebSuiteBinToPdf::ConvertBufferToRenderer(data, size, &player);
  return 0;
}
