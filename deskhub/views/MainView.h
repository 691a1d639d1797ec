// Not part of the interface: which view is the start page.
//
// Threads: any.
#pragma once

class CCefView;
class IViewServices;

// Ids from this one up are never the start page.
constexpr int kFirstNonMainViewId = 65535;

// The plain view with the smallest id below kFirstNonMainViewId, or null. Any thread
// (the registry is guarded); the view stays the host's.
CCefView* MainViewOf(IViewServices* services);
