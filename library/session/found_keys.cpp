// The master data keys found and kept for a while (found_keys.h).
#include "library/session/found_keys.h"

#include <utility>

namespace korvex7::internal {

std::optional<FoundKeys::Values> FoundKeys::Find(const std::string& strKey) {
  const auto it = m_kept.find(strKey);
  if (it == m_kept.end()) return std::nullopt;
  const dbaccess::DateTime dtNow = m_clock.Now();
  // A clock set back would stretch the bound: it ends then too.
  if (it->second.generation != m_generation() || dtNow < it->second.dtFound ||
      dtNow >= it->second.dtFound.AddMilliseconds(m_lBoundMs)) {
    m_kept.erase(it);
    return std::nullopt;
  }
  return it->second.values;
}

void FoundKeys::Keep(const std::string& strKey, Values values) {
  if (m_lBoundMs == 0) return;
  m_kept[strKey] = Kept{std::move(values), m_clock.Now(), m_generation()};
}

}  // namespace korvex7::internal
