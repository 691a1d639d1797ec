#include "resource_source_p.h"

namespace cefimpl {

std::shared_ptr<ResourceSource> MakeHttpSource(const HopRequest&) {
  return nullptr;
}

}  // namespace cefimpl
