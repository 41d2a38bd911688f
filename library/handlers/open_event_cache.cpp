// The kept machine event rows (open_event_cache.h). Processing thread only.
#include "library/handlers/open_event_cache.h"

#include <atomic>

namespace korvex7::internal {

namespace {

std::atomic<int64_t> g_lOpenEventHits{0};

}  // namespace

int64_t OpenEventHits() { return g_lOpenEventHits; }

std::optional<OpenEventCache::Known> OpenEventCache::Find(int32_t lMachineID, int32_t lCommandID) {
  auto it = m_entries.find({lMachineID, lCommandID});
  if (it == m_entries.end()) return std::nullopt;
  if (!StillOwned(m_session, lMachineID, it->second.second)) {
    m_entries.erase(it);
    return std::nullopt;
  }
  ++g_lOpenEventHits;
  return it->second.first;
}

void OpenEventCache::Keep(int32_t lMachineID, int32_t lCommandID, Kind kind,
                          std::optional<int32_t> lEventID) {
  const std::optional<OwnershipStamp> stamp = OwnershipStampNow(m_session, lMachineID);
  if (!stamp) {
    m_entries.erase({lMachineID, lCommandID});
    return;
  }
  m_entries[{lMachineID, lCommandID}] = {Known{kind, kind == Kind::kOpen ? lEventID : std::nullopt},
                                         *stamp};
}

void OpenEventCache::Forget(int32_t lMachineID, int32_t lCommandID) {
  m_entries.erase({lMachineID, lCommandID});
}

bool OpenEventCache::Keepable(int32_t lMachineID) const {
  return OwnershipStampNow(m_session, lMachineID).has_value();
}

}  // namespace korvex7::internal
