#include "PageRequest_p.h"

const std::vector<CPageRequestRow>& CloudCryptoRequests() {
  static const std::vector<CPageRequestRow> rows = {};
  return rows;
}
