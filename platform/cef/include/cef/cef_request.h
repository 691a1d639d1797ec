// Navigation requests, named by the renderers' navigation callback.
#pragma once

#include <cef/cef_base.h>

enum cef_navigation_type_t {
  NAVIGATION_LINK_CLICKED = 0,
  NAVIGATION_FORM_SUBMITTED,
  NAVIGATION_BACK_FORWARD,
  NAVIGATION_RELOAD,
  NAVIGATION_FORM_RESUBMITTED,
  NAVIGATION_OTHER,
};
typedef cef_navigation_type_t NavigationType;

class CefRequest : public virtual CefBaseRefCounted {
 public:
  virtual CefString GetURL() = 0;
};
