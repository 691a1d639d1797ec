// NSPictor::GrObjectPtr: the owner of one reference of a counted drawing object (renderers,
// pictures, metafiles, fonts), released when the owner goes.
// Thread: the owner's. Failure: none.
#pragma once

#include <memory>

#include "pictor/IGrObject.h"

namespace NSPictor {

struct GrObjectRelease {
  void operator()(IGrObject* object) const {
    if (object) object->Release();
  }
};

template <typename T>
using GrObjectPtr = std::unique_ptr<T, GrObjectRelease>;

}  // namespace NSPictor
