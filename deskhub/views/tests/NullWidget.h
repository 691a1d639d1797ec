// A host widget that ignores every call, for tests that make views without a window.
// Test programs only.
#pragma once

#include <deskhub/CefView.h>

namespace kel_test {

class NullWidget : public CCefViewWidgetImpl {
 public:
  void UpdateSize() override {}
  void AfterCreate() override {}
  void OnLoaded() override {}
  void OnRelease() override {}
};

}  // namespace kel_test
