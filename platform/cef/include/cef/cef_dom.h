// Document nodes, named by the focus callback of renderers.
#pragma once

#include <cef/cef_base.h>

class CefDOMNode : public virtual CefBaseRefCounted {
 public:
  virtual bool IsEditable() = 0;
};
