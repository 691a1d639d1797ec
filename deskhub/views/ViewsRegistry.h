// Not part of the interface: the registry of the manager's views.
//
// Threads: any, under the registry's lock.
#pragma once

#include <map>
#include <mutex>
#include <set>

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
};
