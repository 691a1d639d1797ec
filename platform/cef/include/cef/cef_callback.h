// Completion callbacks that the framework hands to resource handlers.
#pragma once

#include <cef/cef_base.h>

// Tells the framework that a pending step of a resource handler may go on. Made by
// the framework; any thread may call it, any number of times (only the first call
// per waiting step counts, and calls after the load has ended do nothing).
class CefCallback : public virtual CefBaseRefCounted {
 public:
  // The handler is ready: headers after ProcessRequest, more data after a
  // ReadResponse that answered true with no bytes.
  virtual void Continue() = 0;
  // The handler gives up; the load fails as aborted.
  virtual void Cancel() = 0;
};
