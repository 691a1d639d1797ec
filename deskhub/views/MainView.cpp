#include "MainView.h"

#include <deskhub/CefView.h>

#include "ViewServices.h"

#include <algorithm>
#include <vector>

CCefView* MainViewOf(IViewServices* services) {
  if (!services) return nullptr;
  std::vector<int> ids = services->GetViewsId();
  std::sort(ids.begin(), ids.end());
  for (int id : ids) {
    if (id >= kFirstNonMainViewId) break;
    CCefView* view = services->GetViewById(id);
    if (view && view->GetType() == cvwtSimple) return view;
  }
  return nullptr;
}
