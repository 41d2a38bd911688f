// The stamp of what the owner keeps (ownership_stamp.h).
#include "library/records/ownership_stamp.h"

#include "dbaccess/database_kind.h"
#include "library/records/machine_state_cache.h"

namespace korvex7::internal {

bool MachineStateKeepable(const Session& session) {
  // The other kinds run stored procedures that write the rows themselves.
  const int32_t lType = session.DatabaseType();
  return MachineStateCaching() &&
         (lType == voltrane::dbkind::kSqlite || lType == voltrane::dbkind::kPostgreSql);
}

std::optional<OwnershipStamp> OwnershipStampNow(const Session& session, int32_t lMachineID) {
  if (!MachineStateKeepable(session)) return std::nullopt;
  const std::optional<Session::OwnershipToken> token = session.MachineOwnership(lMachineID);
  const dbaccess::ConnectionPtr& connection = session.connection();
  if (!token || !connection || !connection->IsOpen()) return std::nullopt;
  return OwnershipStamp{*token, session.RollbackCount(), session.MachineStateEpoch(),
                        connection.get()};
}

bool StillOwned(const Session& session, int32_t lMachineID, const OwnershipStamp& stamp) {
  const std::optional<OwnershipStamp> now = OwnershipStampNow(session, lMachineID);
  return now && *now == stamp;
}

}  // namespace korvex7::internal
