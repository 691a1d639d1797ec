#include "GlobalSettings.h"

GlobalSettings* globalSettings = nullptr;
