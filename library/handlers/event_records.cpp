// Event records: every command start opens a row of T_SFC_EVENT, every end
// closes it, and T_SFC_MACHINE_EVENT points to the open event of each
// command on each machine. Opening an event ends the open one of the same
// command on the same machine at the new start time, also for a "both"
// event (which opens and ends at once).
//
// On SQL Server the stored procedures AddEventRecord and SetEventStopTime do
// the bookkeeping and join the caller's transaction, on PostgreSQL the server
// functions of the same names (event_functions.cpp); on every other kind the
// same steps run here: the new event is inserted without a read, an event
// is ended by one update by its key, and only T_SFC_MACHINE_EVENT is read
// (for the event it points to). While this process owns the machine, what
// that table holds is kept (open_event_cache.h): nothing open is answered
// without a statement, the statements skip their read, and on PostgreSQL the
// function calls wait to travel with the row's next statement (a failure, or
// an end that ends nothing, fails the row). AddEventRecord raises
// ComError naming the step that failed; SetEventStopTime retries for about a
// minute and then reports false. Processing thread only.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dbaccess/command.h"
#include "dbaccess/db_error.h"
#include "dbaccess/dialect.h"
#include "library/com_error.h"
#include "library/handlers/event_handlers.h"
#include "library/intake/intake.h"
#include "library/records/machine_records.h"
#include "library/session/error_text.h"
#include "library/session/extended_error_log.h"
#include "library/session/sql_date_time.h"

namespace korvex7::internal {

namespace {

constexpr int32_t kStopTimeAttempts = 12;
constexpr int64_t kStopTimeRetryMilliseconds = 5000;
constexpr int kParamTextSize = 255;

std::string ProcedureTrace(const char* name, int32_t lMachineID, int32_t lCommandID,
                           const dbaccess::DateTime& dtTime) {
  return name + std::to_string(lMachineID) + "," + std::to_string(lCommandID) + "," +
         FormatSQLDateTime(dtTime);
}

std::string MachineEventQuery(int32_t lMachineID, int32_t lCommandID) {
  return std::string("select * from T_SFC_MACHINE_EVENT ") +
         " where MACHINE_ID = " + std::to_string(lMachineID) +
         " and COMMAND_ID = " + std::to_string(lCommandID);
}

// Only another writer could have changed the row: the row is undone when
// this is thrown, and its retry reads again.
dbaccess::DbError EventRowNotAsKept(int32_t lMachineID, int32_t lCommandID) {
  return dbaccess::DbError(
      dbaccess::kErrCommandFailed,
      "The machine's event row was not as kept: MachineID =" + std::to_string(lMachineID) +
          ", CommandID =" + std::to_string(lCommandID));
}

}  // namespace

int32_t EventHandlers::AddEventRecord(const MachineKeys& machine, int32_t lCommandID,
                                      const std::string& strParam,
                                      const dbaccess::DateTime& dtCurrentTime, bool bBoth) {
  if (dialect().event_steps == voltrane::EventSteps::kStoredProcedures) {
    return AddEventRecordByProcedure(machine, lCommandID, strParam, dtCurrentTime, bBoth);
  }
  const int32_t lMachineID = machine.lMachineID;
  const OpenEventCache::Kind after =
      bBoth ? OpenEventCache::Kind::kNoEvent : OpenEventCache::Kind::kOpen;
  if (UsesServerEventFunctions()) {
    if (open_events_.Keepable(lMachineID) && connection()->WriteWouldWait()) {
      // Owned here, the outcome is known without the answer: the call
      // travels with the row's next statement, and a failure fails the row.
      AddEventRecordByFunction(machine, lCommandID, strParam, dtCurrentTime, bBoth, true);
      open_events_.Keep(lMachineID, lCommandID, after);
      return 0;
    }
    if (const std::optional<int32_t> lEventID =
            AddEventRecordByFunction(machine, lCommandID, strParam, dtCurrentTime, bBoth, false)) {
      open_events_.Keep(lMachineID, lCommandID, after, *lEventID);
      return *lEventID;
    }
  }
  return AddEventRecordByRecordsets(machine, lCommandID, strParam, dtCurrentTime, bBoth);
}

bool EventHandlers::StopEventsOfTypes(int32_t lMachineID,
                                      std::initializer_list<int32_t> alTypeCodes,
                                      const dbaccess::DateTime& dtCurrentTime) {
  std::vector<int32_t> alCommandIDs;
  for (const int32_t lTypeCode : alTypeCodes) {
    alCommandIDs.push_back(intake_.GetCommandIDForType(lTypeCode));
  }
  // Mostly none of several commands has an open event: one read tells,
  // instead of one per command.
  const std::optional<std::set<int32_t>> open =
      alCommandIDs.size() > 1 ? CommandsWithOpenEvents(lMachineID, alCommandIDs) : std::nullopt;
  for (const int32_t lCommandID : alCommandIDs) {
    if (open && open->count(lCommandID) == 0) continue;
    if (!SetEventStopTime(lMachineID, lCommandID, dtCurrentTime, 1)) return false;
  }
  return true;
}

int32_t EventHandlers::AddEventRecordByProcedure(const MachineKeys& machine, int32_t lCommandID,
                                                 const std::string& strParam,
                                                 const dbaccess::DateTime& dtCurrentTime,
                                                 bool bBoth) {
  const int32_t lMachineID = machine.lMachineID;
  using dbaccess::ParamDirection;
  using dbaccess::ParamType;
  try {
    dbaccess::Command command;
    command.SetActiveConnection(connection());
    command.SetCommandText("AddEventRecord");
    command.SetCommandType(dbaccess::CommandType::kStoredProcedure);
    command.AddParameter("RETURN_VALUE", ParamType::kInteger, ParamDirection::kReturnValue);
    command.AddParameter("DeptID", ParamType::kInteger, ParamDirection::kInput, 0, machine.lDeptID);
    command.AddParameter("LocationID", ParamType::kInteger, ParamDirection::kInput, 0,
                         machine.lLocationID);
    command.AddParameter("GroupID", ParamType::kInteger, ParamDirection::kInput, 0,
                         machine.lGroupID);
    command.AddParameter("MachineID", ParamType::kInteger, ParamDirection::kInput, 0, lMachineID);
    command.AddParameter("CommandID", ParamType::kInteger, ParamDirection::kInput, 0, lCommandID);
    command.AddParameter("strParam", ParamType::kText, ParamDirection::kInput, kParamTextSize,
                         strParam);
    command.AddParameter("dtCurrentTime", ParamType::kDateTime, ParamDirection::kInput, 0,
                         dtCurrentTime);
    command.AddParameter("isBoth", ParamType::kBoolean, ParamDirection::kInput, 0, bBoth);
    WriteExtendedErrorLog(ProcedureTrace("AddEventRecord", lMachineID, lCommandID, dtCurrentTime));
    command.Execute();
    const dbaccess::Variant& result = command.Param("RETURN_VALUE").value;
    return result.IsNull() || result.IsEmpty() ? 0 : result.ToLong();
  } catch (...) {
    const ErrorInfo error = CurrentError();
    throw ComError(error.number, "AddEventRecord", " - " + error.description);
  }
}

int32_t EventHandlers::AddEventRecordByRecordsets(const MachineKeys& machine, int32_t lCommandID,
                                                  const std::string& strParam,
                                                  const dbaccess::DateTime& dtCurrentTime,
                                                  bool bBoth) {
  const int32_t lMachineID = machine.lMachineID;
  std::string strStep = "AddEventRecord(MachineID =" + std::to_string(lMachineID) +
                        ", CommandID =" + std::to_string(lCommandID) +
                        ", CurrentTime =" + FormatSQLDateTime(dtCurrentTime) + ")";
  const std::string strStart = strStep;
  dbaccess::RecordsetPtr rs;
  try {
    strStep = strStart + " updating T_SFC_EVENT";
    MachineRecords::RowValues event = {{"START_TIME", dtCurrentTime}};
    if (bBoth) event.emplace_back("STOP_TIME", dtCurrentTime);
    event.emplace_back("COMMAND_ID", lCommandID);
    event.emplace_back("DEPT_ID", machine.lDeptID);
    event.emplace_back("LOCATION_ID", machine.lLocationID);
    event.emplace_back("GROUP_ID", machine.lGroupID);
    event.emplace_back("MACHINE_ID", lMachineID);
    event.emplace_back("PARAM1",
                       strParam.empty() ? dbaccess::Variant::Null() : dbaccess::Variant(strParam));
    const int32_t lEventID = records_.InsertRowReturningKey("T_SFC_EVENT", "EVENT_ID", event);

    strStep = strStart + " updating T_SFC_MACHINE_EVENT, for EventID=" + std::to_string(lEventID);
    const dbaccess::Variant vOpenEvent =
        bBoth ? dbaccess::Variant::Null() : dbaccess::Variant(lEventID);
    dbaccess::Variant vPreviousEvent = dbaccess::Variant::Null();
    if (!PointMachineEventWithoutRead(lMachineID, lCommandID, vOpenEvent, vPreviousEvent)) {
      rs = OpenQuery(MachineEventQuery(lMachineID, lCommandID), true);
      if (rs->RecordCount() == 1) {
        vPreviousEvent = rs->Fields("EVENT_ID").Value();
        rs->Fields("EVENT_ID") = vOpenEvent;
      } else {
        rs->AddNew();
        rs->Fields("MACHINE_ID") = lMachineID;
        rs->Fields("COMMAND_ID") = lCommandID;
        rs->Fields("EVENT_ID") = vOpenEvent;
      }
      rs->Update();
      CloseRecordset(rs);
    }
    // Kept before the previous event ends: should that fail, the row is
    // undone, and with it what is kept.
    if (bBoth) {
      open_events_.Keep(lMachineID, lCommandID, OpenEventCache::Kind::kNoEvent);
    } else {
      open_events_.Keep(lMachineID, lCommandID, OpenEventCache::Kind::kOpen, lEventID);
    }

    if (!vPreviousEvent.IsNull() && !vPreviousEvent.IsEmpty()) {
      // The previous event ends at the new start unless it has ended already.
      records_.ExecuteWithParameters(
          "update T_SFC_EVENT set STOP_TIME = ? where EVENT_ID = ? and STOP_TIME is null",
          {dtCurrentTime, vPreviousEvent.ToLong()});
    }
    return lEventID;
  } catch (...) {
    const ErrorInfo error = CurrentError();
    CloseRecordset(rs);
    open_events_.Forget(lMachineID, lCommandID);
    throw ComError(error.number, "AddEventRecord", strStep + " - " + error.description);
  }
}

bool EventHandlers::PointMachineEventWithoutRead(int32_t lMachineID, int32_t lCommandID,
                                                 const dbaccess::Variant& vOpenEvent,
                                                 dbaccess::Variant& vPreviousEvent) {
  const std::optional<OpenEventCache::Known> known = open_events_.Find(lMachineID, lCommandID);
  if (!known || (known->kind == OpenEventCache::Kind::kOpen && !known->lEventID)) return false;
  if (known->kind == OpenEventCache::Kind::kNoRow) {
    records_.InsertRowReturningKey(
        "T_SFC_MACHINE_EVENT", "MACHINE_EVENT_ID",
        {{"MACHINE_ID", lMachineID}, {"COMMAND_ID", lCommandID}, {"EVENT_ID", vOpenEvent}});
    return true;
  }
  if (records_.ExecuteWithParameters(
          "update T_SFC_MACHINE_EVENT set EVENT_ID = ? where MACHINE_ID = ? and COMMAND_ID = ?",
          {vOpenEvent, lMachineID, lCommandID}) != 1) {
    // Not as kept after all (only another writer could have done that): the
    // row is undone when this throws, and read again on its retry.
    open_events_.Forget(lMachineID, lCommandID);
    throw EventRowNotAsKept(lMachineID, lCommandID);
  }
  vPreviousEvent =
      known->lEventID ? dbaccess::Variant(*known->lEventID) : dbaccess::Variant::Null();
  return true;
}

std::optional<std::set<int32_t>> EventHandlers::CommandsWithOpenEvents(
    int32_t lMachineID, const std::vector<int32_t>& alCommandIDs) {
  // The stored procedure ends events on SQL Server: it is asked every time.
  if (dialect().event_steps == voltrane::EventSteps::kStoredProcedures) return std::nullopt;
  std::set<int32_t> open;
  bool bAllKnown = true;
  for (const int32_t lCommandID : alCommandIDs) {
    const std::optional<OpenEventCache::Known> known = open_events_.Find(lMachineID, lCommandID);
    if (!known) {
      bAllKnown = false;
      break;
    }
    if (known->kind == OpenEventCache::Kind::kOpen) open.insert(lCommandID);
  }
  if (bAllKnown) return open;
  open.clear();
  std::string strIDs;
  for (const int32_t lCommandID : alCommandIDs) {
    if (!strIDs.empty()) strIDs += ",";
    strIDs += std::to_string(lCommandID);
  }
  dbaccess::RecordsetPtr rs;
  try {
    // Every row of the commands, so that those without one are known too.
    rs = OpenQuery("select COMMAND_ID, EVENT_ID from T_SFC_MACHINE_EVENT where MACHINE_ID = " +
                   std::to_string(lMachineID) + " and COMMAND_ID in (" + strIDs + ")");
    std::map<int32_t, std::optional<int32_t>> rows;
    std::set<int32_t> repeated;
    for (; !rs->Eof(); rs->MoveNext()) {
      const int32_t lCommandID = rs->Fields(size_t{0}).Value().ToLong();
      const dbaccess::Variant vEventID = rs->Fields(size_t{1}).Value();
      const std::optional<int32_t> lEventID = vEventID.IsNull() || vEventID.IsEmpty()
                                                  ? std::nullopt
                                                  : std::optional<int32_t>(vEventID.ToLong());
      if (lEventID) open.insert(lCommandID);
      if (!rows.emplace(lCommandID, lEventID).second) repeated.insert(lCommandID);
    }
    CloseRecordset(rs);
    for (const int32_t lCommandID : alCommandIDs) {
      auto it = rows.find(lCommandID);
      if (repeated.count(lCommandID) > 0) {
        open_events_.Forget(lMachineID, lCommandID);
      } else if (it == rows.end()) {
        open_events_.Keep(lMachineID, lCommandID, OpenEventCache::Kind::kNoRow);
      } else if (it->second) {
        open_events_.Keep(lMachineID, lCommandID, OpenEventCache::Kind::kOpen, it->second);
      } else {
        open_events_.Keep(lMachineID, lCommandID, OpenEventCache::Kind::kNoEvent);
      }
    }
    return open;
  } catch (...) {
    // Each command is then tried on its own, with its retries.
    CloseRecordset(rs);
    return std::nullopt;
  }
}

bool EventHandlers::SetEventStopTime(int32_t lMachineID, int32_t lCommandID,
                                     const dbaccess::DateTime& dtCurrentTime, int32_t lAttempt,
                                     bool* pbEnded) {
  if (dialect().event_steps == voltrane::EventSteps::kStoredProcedures &&
      SetEventStopTimeByProcedure(lMachineID, lCommandID, dtCurrentTime, pbEnded)) {
    return true;
  }
  if (const std::optional<OpenEventCache::Known> known =
          open_events_.Find(lMachineID, lCommandID)) {
    // Nothing open: nothing to ask the database.
    if (known->kind == OpenEventCache::Kind::kNoRow) {
      if (pbEnded != nullptr) *pbEnded = false;
      return true;
    }
    if (known->kind == OpenEventCache::Kind::kNoEvent) return true;
    if (UsesServerEventFunctions() && connection()->WriteWouldWait()) {
      // Known open, the call must end it: it travels with the row's next
      // statement and fails the row when it ends nothing.
      DeferSetEventStopTimeByFunction(lMachineID, lCommandID, dtCurrentTime);
      open_events_.Keep(lMachineID, lCommandID, OpenEventCache::Kind::kNoEvent);
      if (pbEnded != nullptr) *pbEnded = true;
      return true;
    }
  }
  try {
    if (!UsesServerEventFunctions() ||
        !SetEventStopTimeByFunction(lMachineID, lCommandID, dtCurrentTime, pbEnded)) {
      SetEventStopTimeByRecordsets(lMachineID, lCommandID, dtCurrentTime, pbEnded);
    }
    return true;
  } catch (...) {
    const ErrorInfo error = CurrentError();
    open_events_.Forget(lMachineID, lCommandID);
    WriteExtendedErrorLog("SetEventStopTime: " + FormatErrorText(error.number, error.description));
    // A lost connection does not come back by waiting: the row fails now and
    // the loop connects again (a collector group's member whose session the
    // server ended would otherwise stall for a minute).
    if (error.number == dbaccess::kErrGenericFailure) return false;
  }
  if (lAttempt >= kStopTimeAttempts) return false;
  WaitMilliseconds(kStopTimeRetryMilliseconds);
  return SetEventStopTime(lMachineID, lCommandID, dtCurrentTime, lAttempt + 1, pbEnded);
}

bool EventHandlers::SetEventStopTimeByProcedure(int32_t lMachineID, int32_t lCommandID,
                                                const dbaccess::DateTime& dtCurrentTime,
                                                bool* pbEnded) {
  using dbaccess::ParamDirection;
  using dbaccess::ParamType;
  try {
    dbaccess::Command command;
    command.SetActiveConnection(connection());
    command.SetCommandText("SetEventStopTime");
    command.SetCommandType(dbaccess::CommandType::kStoredProcedure);
    command.AddParameter("RETURN_VALUE", ParamType::kInteger, ParamDirection::kReturnValue);
    command.AddParameter("MachineID", ParamType::kInteger, ParamDirection::kInput, 0, lMachineID);
    command.AddParameter("CommandID", ParamType::kInteger, ParamDirection::kInput, 0, lCommandID);
    command.AddParameter("dtCurrentTime", ParamType::kDateTime, ParamDirection::kInput, 0,
                         dtCurrentTime);
    command.AddParameter("MachineEventID", ParamType::kInteger, ParamDirection::kOutput);
    command.AddParameter("DidStop", ParamType::kInteger, ParamDirection::kOutput);
    WriteExtendedErrorLog(
        ProcedureTrace("SetEventStopTime", lMachineID, lCommandID, dtCurrentTime));
    command.Execute();
    const dbaccess::Variant& vDidStop = command.Param("DidStop").value;
    WriteExtendedErrorLog("RETURN_VALUE:" + command.Param("RETURN_VALUE").value.Describe());
    WriteExtendedErrorLog("DidStop:" + vDidStop.Describe() +
                          ", MachineID = " + std::to_string(lMachineID) +
                          ", CommandID = " + std::to_string(lCommandID));
    WriteExtendedErrorLog("MachineEventID:" + command.Param("MachineEventID").value.Describe());
    if (pbEnded != nullptr) {
      *pbEnded = !vDidStop.IsNull() && !vDidStop.IsEmpty() && vDidStop.ToBool();
    }
    return true;
  } catch (...) {
    const ErrorInfo error = CurrentError();
    WriteExtendedErrorLog("SetEventStopTime Error:" + std::to_string(error.number) + " " +
                          error.description);
    return false;
  }
}

// Throws on any failure; the caller retries.
void EventHandlers::SetEventStopTimeByRecordsets(int32_t lMachineID, int32_t lCommandID,
                                                 const dbaccess::DateTime& dtCurrentTime,
                                                 bool* pbEnded) {
  dbaccess::RecordsetPtr rs;
  try {
    dbaccess::Variant vEventID;
    const std::optional<OpenEventCache::Known> known = open_events_.Find(lMachineID, lCommandID);
    if (known && known->kind == OpenEventCache::Kind::kOpen && known->lEventID &&
        dialect().event_steps != voltrane::EventSteps::kStoredProcedures) {
      // The event it points to is known: the row is cleared without a read.
      vEventID = *known->lEventID;
      if (records_.ExecuteWithParameters("update T_SFC_MACHINE_EVENT set EVENT_ID = null where "
                                         "MACHINE_ID = ? and COMMAND_ID = ? and EVENT_ID = ?",
                                         {lMachineID, lCommandID, *known->lEventID}) != 1) {
        throw EventRowNotAsKept(lMachineID, lCommandID);
      }
    } else {
      rs = OpenQuery(MachineEventQuery(lMachineID, lCommandID), true);
      if (rs->Eof()) {
        if (pbEnded != nullptr) *pbEnded = false;
        CloseRecordset(rs);
        open_events_.Keep(lMachineID, lCommandID, OpenEventCache::Kind::kNoRow);
        return;
      }
      vEventID = rs->Fields("EVENT_ID").Value();
      if (vEventID.IsNull()) {
        CloseRecordset(rs);
        open_events_.Keep(lMachineID, lCommandID, OpenEventCache::Kind::kNoEvent);
        return;
      }
      rs->Fields("EVENT_ID") = dbaccess::Variant::Null();
      rs->Update();
      CloseRecordset(rs);
    }
    const std::string strEventID = std::to_string(vEventID.ToLong());
    open_events_.Keep(lMachineID, lCommandID, OpenEventCache::Kind::kNoEvent);
    if (dialect().event_steps == voltrane::EventSteps::kStoredProcedures) {
      std::string strError;
      if (!ExecuteSQL(std::string(" UPDATE T_SFC_EVENT SET STOP_TIME = '") +
                          FormatSQLDateTime(dtCurrentTime) + "'" +
                          " WHERE EVENT_ID = " + strEventID,
                      strError)) {
        throw ComError(kErrUnexpected, "SetEventStopTime", strError);
      }
    } else if (records_.ExecuteWithParameters(
                   "update T_SFC_EVENT set STOP_TIME = ? where EVENT_ID = ?",
                   {dtCurrentTime, vEventID.ToLong()}) == 0) {
      // The machine pointed to an event that is gone.
      throw dbaccess::DbError(dbaccess::kErrNoCurrentRecord,
                              "Either BOF or EOF is True, or the current record has been deleted. "
                              "Requested operation requires a current record.");
    }
    if (pbEnded != nullptr) *pbEnded = true;
  } catch (...) {
    CloseRecordset(rs);
    throw;
  }
}

}  // namespace korvex7::internal
