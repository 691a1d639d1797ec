// Not part of the interface: which view is the start page.
//
// Threads: any.
#pragma once

#include "ViewUse.h"

class IViewServices;

// Ids from this one up are never the start page.
constexpr int kFirstNonMainViewId = 65535;

// The plain view with the smallest id below kFirstNonMainViewId, held in use (empty when
// there is none). Any thread: the registry is guarded, and the host cannot finish
// deleting the view while the use lasts.
CViewUse MainViewOf(IViewServices* services);
