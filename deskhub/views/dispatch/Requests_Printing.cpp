#include "PageRequest_p.h"

const std::vector<CPageRequestRow>& PrintingRequests() {
  static const std::vector<CPageRequestRow> rows = {};
  return rows;
}
