#include "PageRequest_p.h"

const std::vector<CPageRequestRow>& PageLifecycleRequests() {
  static const std::vector<CPageRequestRow> rows = {};
  return rows;
}
