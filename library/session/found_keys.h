// FoundKeys: what the lookups of master data (options, parts) found, kept
// for a bounded time on the session's clock (60 s unless set) so that the
// rows of a backlog do not ask the database again and again. Master data is
// the other applications' to change: a lookup that found nothing is never
// kept, so what is added is seen by the next row, and what is changed or
// renamed is seen once the bound has passed. Everything kept is dropped when
// the owner's generation moves (work undone, a new connection, the kept
// machine state forgotten) and when the clock went back.
// Thread rule: used by the thread that owns its session.
#ifndef VOLTRANE_LIBRARY_SESSION_FOUND_KEYS_H_
#define VOLTRANE_LIBRARY_SESSION_FOUND_KEYS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "dbaccess/clock.h"
#include "dbaccess/date_time.h"
#include "dbaccess/variant.h"

namespace korvex7::internal {

class FoundKeys {
 public:
  static constexpr int64_t kDefaultBoundMilliseconds = 60000;
  // Rollbacks, state epoch, connection serial: kept values are valid while
  // they stay the same.
  using Generation = std::tuple<int64_t, int64_t, int64_t>;
  using Values = std::vector<dbaccess::Variant>;

  FoundKeys(dbaccess::Clock& clock, std::function<Generation()> generation)
      : m_clock(clock), m_generation(std::move(generation)) {}

  // What was kept under strKey, or nothing when it was not, or no longer is.
  std::optional<Values> Find(const std::string& strKey);
  // Keeps what a lookup found; a bound of 0 keeps nothing.
  void Keep(const std::string& strKey, Values values);
  void Forget(const std::string& strKey) { m_kept.erase(strKey); }
  void SetBoundMilliseconds(int64_t lMilliseconds) {
    m_lBoundMs = lMilliseconds < 0 ? 0 : lMilliseconds;
    m_kept.clear();
  }

 private:
  struct Kept {
    Values values;
    dbaccess::DateTime dtFound;
    Generation generation;
  };

  dbaccess::Clock& m_clock;
  std::function<Generation()> m_generation;
  int64_t m_lBoundMs = kDefaultBoundMilliseconds;
  std::map<std::string, Kept> m_kept;
};

}  // namespace korvex7::internal

#endif  // VOLTRANE_LIBRARY_SESSION_FOUND_KEYS_H_
