// The deskhub shared library is assembled from the subsystem libraries; this file
// only gives the target a source of its own.
#include <deskhub/DeskhubExport.h>
