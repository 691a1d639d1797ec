#include "reader/EditingWriter.h"

namespace Lectio {

// Scribo's renderer does not edit existing files yet, so there is nothing to forward to.
std::unique_ptr<EditingWriter> EditingWriterFor(IRenderer*) { return nullptr; }

}  // namespace Lectio
