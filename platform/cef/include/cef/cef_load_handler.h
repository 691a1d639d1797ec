// Load notifications of a renderer's frames (none are sent by this layer yet).
#pragma once

#include <cef/cef_base.h>

class CefLoadHandler : public virtual CefBaseRefCounted {};
