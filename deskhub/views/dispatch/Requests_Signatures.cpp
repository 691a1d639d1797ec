#include "PageRequest_p.h"

const std::vector<CPageRequestRow>& SignatureRequests() {
  static const std::vector<CPageRequestRow> rows = {};
  return rows;
}
