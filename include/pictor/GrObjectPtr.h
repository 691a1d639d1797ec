// NSPictor::GrObjectPtr: the owner of one reference of a counted drawing object (renderers,
// pictures, metafiles, fonts), released when the owner goes. GrObjectShare makes an owner
// of a further reference to an object someone else holds too.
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

// An owner of a reference of its own to object (null for null).
template <typename T>
GrObjectPtr<T> GrObjectShare(T* object) {
  if (object) object->AddRef();
  return GrObjectPtr<T>(object);
}

}  // namespace NSPictor
