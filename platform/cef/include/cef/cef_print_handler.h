// Printing in the browser process (not provided on Linux by this layer).
#pragma once

#include <cef/cef_base.h>

class CefPrintHandler : public virtual CefBaseRefCounted {};
