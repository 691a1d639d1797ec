// Localised strings and resources of the framework (none are overridden here).
#pragma once

#include <cef/cef_base.h>

class CefResourceBundleHandler : public virtual CefBaseRefCounted {};
