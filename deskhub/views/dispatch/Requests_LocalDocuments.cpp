#include "PageRequest_p.h"

const std::vector<CPageRequestRow>& LocalDocumentRequests() {
  static const std::vector<CPageRequestRow> rows = {};
  return rows;
}
