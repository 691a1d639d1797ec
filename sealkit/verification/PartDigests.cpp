/*
 * Serves part digests from a store by key and computes new ones against one shared byte allowance;
 * once that is exceeded, only keys digested earlier still give one.
 */
#include "PartDigests_p.h"

CPartDigests::Result CPartDigests::Get(
    const std::string& key,
    const std::function<std::string(NSPartDigest::ByteAllowance&)>& compute) {
  const auto done = m_done.find(key);
  if (done != m_done.end()) return done->second;
  Result result;
  if (m_allowance.exceeded) {
    result.overBound = true;
    return result;
  }
  result.digest = compute(m_allowance);
  result.overBound = m_allowance.exceeded;
  if (result.overBound) result.digest.clear();
  m_done.emplace(key, result);
  return result;
}
