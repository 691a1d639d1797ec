// The digests of the package parts that one document's signatures name, for the verifier:
// a part is digested once per hash and transforms, however many references name it, and all
// parts of the document together are read for at most kMaxBytes. Not part of the interface;
// used on the verifier's thread; nothing throws.
#pragma once

#include "../signing/PartDigest_p.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class CPartDigests {
 public:
  // As much as the largest part an archive reads by default.
  static constexpr uint64_t kMaxBytes = uint64_t(2) << 30;

  struct Result {
    std::string digest;      // empty when the part could not be read and digested
    bool overBound = false;  // the document's bytes ran out: not verifiable
  };
  // The digest under `key` (part, hash and transforms), computed by `compute` the first time;
  // `compute` takes what it reads off the allowance it is given.
  Result Get(const std::string& key,
             const std::function<std::string(NSPartDigest::ByteAllowance&)>& compute);
  uint64_t BytesDigested() const { return kMaxBytes - m_allowance.left; }

 private:
  std::map<std::string, Result> m_done;
  NSPartDigest::ByteAllowance m_allowance{kMaxBytes, false};
};
