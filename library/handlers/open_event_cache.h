// OpenEventCache: what T_SFC_MACHINE_EVENT holds for a machine and command,
// as the processing last read or wrote it, so that the next row of the
// machine neither reads it back nor asks the server to end an event that is
// not open. Kept under the same rule as the current records
// (ownership_stamp.h): only while this process owns the machine, dropped
// with any work undone, a new connection, a schema check or a catch-up read.
// Thread rule: used by the thread that owns its session.
#ifndef VOLTRANE_LIBRARY_HANDLERS_OPEN_EVENT_CACHE_H_
#define VOLTRANE_LIBRARY_HANDLERS_OPEN_EVENT_CACHE_H_

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "library/records/ownership_stamp.h"
#include "library/session/session.h"

namespace korvex7::internal {

// How many answers every open event cache of the process gave from memory.
int64_t OpenEventHits();

class OpenEventCache {
 public:
  enum class Kind {
    kNoRow,    // the machine has no row for the command
    kNoEvent,  // its row points to no event
    kOpen,     // its row points to an open event
  };
  struct Known {
    Kind kind = Kind::kNoRow;
    std::optional<int32_t> lEventID;  // for kOpen, when known
  };

  explicit OpenEventCache(Session& session) : m_session(session) {}

  // What is known, valid, of the machine's row for the command.
  std::optional<Known> Find(int32_t lMachineID, int32_t lCommandID);
  // The row as just read or written; kept only while the machine is owned.
  void Keep(int32_t lMachineID, int32_t lCommandID, Kind kind,
            std::optional<int32_t> lEventID = std::nullopt);
  void Forget(int32_t lMachineID, int32_t lCommandID);
  // Whether what is known of the machine may be kept now.
  bool Keepable(int32_t lMachineID) const;

 private:
  using Key = std::pair<int32_t, int32_t>;  // MACHINE_ID, COMMAND_ID
  Session& m_session;
  std::map<Key, std::pair<Known, OwnershipStamp>> m_entries;
};

}  // namespace korvex7::internal

#endif  // VOLTRANE_LIBRARY_HANDLERS_OPEN_EVENT_CACHE_H_
