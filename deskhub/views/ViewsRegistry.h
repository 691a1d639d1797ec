// Not part of the interface: the registry of the manager's views.
//
// Threads: any, under the registry's lock. The lock is a leaf: only these fields are
// touched while it is held; views are called after it is let go, held in use (ViewUse.h)
// so that the host cannot finish deleting one meanwhile.
#pragma once

#include "ViewUse.h"

#include <map>
#include <mutex>
#include <set>
#include <vector>

class CCefView;

// Ids and the id-to-view map (not owning: the host owns its views). Guarded, since
// Apply runs on worker threads while the host creates and destroys views.
struct CViewsRegistry {
  std::recursive_mutex lock;
  int lastId = 0;
  int liveWindows = 0;
  std::map<int, CCefView*> views;  // ascending id order
  int saveDialogViewId = -1;
  std::set<unsigned int> cancelledDownloads;

  // The view registered under id, in use; empty when there is none or it is being deleted.
  CViewUse Use(int id);
  // Every registered view in use, in id order.
  std::vector<CViewUse> UseAll();
  // The same, and the map is emptied (closing every view).
  std::vector<CViewUse> TakeAll();

  // Drops the entry of id while it still names view (the host deleted the view).
  void Forget(int id, const CCefView* view) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto found = views.find(id);
    if (found != views.end() && found->second == view) views.erase(found);
  }
};
