// OwnershipStamp: when, and under which ownership, something of a machine's
// rows was kept in memory by its owner. Whatever is kept under a stamp stays
// valid exactly while a fresh stamp compares equal: the same ownership token,
// no work undone since (Session::RollbackCount), the same state epoch and the
// same open connection. The keepers (the current records, the open events)
// share it so that one rule drops them all together.
// Thread rule: used by the thread that owns its session.
#ifndef VOLTRANE_LIBRARY_RECORDS_OWNERSHIP_STAMP_H_
#define VOLTRANE_LIBRARY_RECORDS_OWNERSHIP_STAMP_H_

#include <cstdint>
#include <optional>

#include "dbaccess/connection.h"
#include "library/session/session.h"

namespace korvex7::internal {

struct OwnershipStamp {
  Session::OwnershipToken token;
  int64_t lRollbacks = 0;
  int64_t lEpoch = 0;
  const dbaccess::Connection* connection = nullptr;
  bool operator==(const OwnershipStamp&) const = default;
};

// Whether the machines' state may be kept on this session's database kind at
// all: the kinds whose paths write the rows through the library alone or its
// own server functions (SQLite, PostgreSQL), and only while
// SetMachineStateCaching is on.
bool MachineStateKeepable(const Session& session);
// The stamp things kept now get; nothing when the machine is not owned here
// or nothing may be kept.
std::optional<OwnershipStamp> OwnershipStampNow(const Session& session, int32_t lMachineID);
bool StillOwned(const Session& session, int32_t lMachineID, const OwnershipStamp& stamp);

}  // namespace korvex7::internal

#endif  // VOLTRANE_LIBRARY_RECORDS_OWNERSHIP_STAMP_H_
