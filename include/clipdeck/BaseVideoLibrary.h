// The one media-library instance of the process, shared by every player widget, media
// object and duration probe of the clipdeck library.
//
// GUI thread only; Init and Destroy are not safe against each other on other threads.
// Nothing throws.
#pragma once

#include "ClipdeckExport.h"

class QObject;

namespace NSBaseVideoLibrary {

// Creates the instance once: does nothing when it exists or when parent is null. The parent
// is only tested; the instance never becomes its child. A player widget calls this from its
// constructor with its own parent.
KEL_CLIPDECK_EXPORT void Init(QObject* parent);
// The instance (a VlcInstance*), or null before Init and after Destroy. Borrowed.
KEL_CLIPDECK_EXPORT void* GetLibrary();
// Deletes the instance; harmless when there is none. Every player must be gone before.
KEL_CLIPDECK_EXPORT void Destroy();

}  // namespace NSBaseVideoLibrary
