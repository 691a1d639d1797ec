#include "MainView.h"

#include <deskhub/CefView.h>

#include "ViewServices.h"
#include "ViewsRegistry.h"

CViewUse MainViewOf(IViewServices* services) {
  if (!services) return CViewUse();
  // In id order: the first plain view below the limit.
  for (CViewUse& view : services->Views().UseAll()) {
    if (view->GetId() >= kFirstNonMainViewId) break;
    if (view->GetType() == cvwtSimple) return std::move(view);
  }
  return CViewUse();
}
