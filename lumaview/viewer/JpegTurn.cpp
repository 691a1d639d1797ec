#include "JpegTurn.h"

#include <turbojpeg.h>

#include <memory>

namespace NSLumaview {

namespace {

struct HandleDestroy {
  void operator()(void* handle) const { tjDestroy(handle); }
};
struct BufferFree {
  void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

int TurnOperation(int degrees, bool mirrored) {
  // A mirror image turns the other way round: M * R = R^-1 * M.
  if (mirrored && degrees != 180) degrees = -degrees;
  switch (degrees) {
    case 90: return TJXOP_ROT90;
    case 180: return TJXOP_ROT180;
    case -90: return TJXOP_ROT270;
    default: return TJXOP_NONE;
  }
}

}  // namespace

QByteArray TurnJpeg(const QByteArray& jpeg, int degrees, bool mirrored) {
  const int operation = TurnOperation(degrees, mirrored);
  if (operation == TJXOP_NONE || jpeg.isEmpty()) return QByteArray();
  std::unique_ptr<void, HandleDestroy> handle(tjInitTransform());
  if (!handle) return QByteArray();
  tjtransform transform{};
  transform.op = operation;
  transform.options = TJXOPT_TRIM;  // markers are copied unless TJXOPT_COPYNONE is given
  unsigned char* output = nullptr;
  unsigned long outputSize = 0;
  const int failed = tjTransform(handle.get(), reinterpret_cast<const unsigned char*>(jpeg.constData()),
                                 static_cast<unsigned long>(jpeg.size()), 1, &output, &outputSize,
                                 &transform, TJFLAG_STOPONWARNING);
  std::unique_ptr<unsigned char, BufferFree> owned(output);
  if (failed || !output || outputSize == 0) return QByteArray();
  return QByteArray(reinterpret_cast<const char*>(output), int(outputSize));
}

}  // namespace NSLumaview
