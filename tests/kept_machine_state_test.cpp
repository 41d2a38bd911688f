// What the collector keeps of a machine's state goes with a row that fails:
// the row's work is rolled back, and the next row of the machine works on
// the record and the machine's events as the database holds them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "dbaccess/provider_table.h"
#include "library/handlers/open_event_cache.h"
#include "library/records/machine_state_cache.h"
#include "tests/support/counting_backend.h"
#include "tests/support/machine_state_fixture.h"

namespace {

using testsupport::kCycle;
using testsupport::kEnd;
using testsupport::kLogon;
using testsupport::kStart;

class KeptMachineStateTest : public testsupport::MachineStateTest {
 protected:
  // Appends a log row of machine 1 (demo keys) without processing it.
  void Append(int type, int time_code, const dbaccess::DateTime& at,
              const std::string& param = "") {
    Exec(
        "insert into T_SFC_MDC_LOG (COMMAND_ID, DEPT_ID, LOCATION_ID, GROUP_ID, MACHINE_ID, "
        "COMMAND_TIME_CODE, TIME_STAMP, PARAM1) values (" +
        std::to_string(type) + ",1,1,1,1," + std::to_string(time_code) + "," + Literal(at) + "," +
        (param.empty() ? std::string("null") : Quoted(param)) + ")");
  }
  // Replaces the components by ones whose statements add to counts_.
  void CountStatements() {
    const std::string provider = dbaccess::FindConnectionValue(
        dbaccess::ParseConnectionString(database_.connection_string), "Provider");
    testsupport::RegisterCountingProvider("CountedKept", provider, counts_);
    object_.reset();
    object_ = std::make_unique<Components>(clock_);
    std::string error;
    ASSERT_TRUE(object_->session.ConnectToDatabase(
        testsupport::WithProvider(database_.connection_string, "CountedKept"), database_.kind,
        error))
        << error;
    Announce(*object_);
  }
  int64_t Counted(const std::string& kind) {
    const auto it = counts_->find(kind);
    return it == counts_->end() ? 0 : it->second;
  }
  std::string Next() {
    std::string error;
    object_->log.DoNextItemFromMDCLog(error);
    return error;
  }

  std::shared_ptr<testsupport::StatementCounts> counts_ =
      std::make_shared<testsupport::StatementCounts>();
};

TEST_P(KeptMachineStateTest, ARowThatFailsLeavesTheNextRowTheRecordAsStored) {
  Append(kCycle, kStart, t(0));
  Append(kCycle, kEnd, t(60));
  Append(kCycle, kStart, t(120));
  Append(kCycle, kEnd, t(180));
  Append(kCycle, kEnd, t(200));
  for (int row = 0; row < 3; ++row) ASSERT_EQ(Next(), "");
  // The cycle end counts its cycle in the kept record, then fails setting
  // the machine's status.
  Exec("ALTER TABLE T_SFC_MACHINE RENAME TO T_SFC_MACHINE_AWAY");
  EXPECT_NE(Next(), "");
  Exec("ALTER TABLE T_SFC_MACHINE_AWAY RENAME TO T_SFC_MACHINE");
  ASSERT_EQ(Next(), "");

  // The cycle begun at 120 s ran until the second end, at 200 s.
  const auto records = Records(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Long("FINISHED_CYCLES"), 2);
  EXPECT_NEAR(records[0].Double("CYCLE_TIME"), 1.0 + 80.0 / 60.0, 1e-5);
  EXPECT_EQ(records[0].Text("IDLE_START_TIME"), t(200).ToText());
}

// Through a backlog the machine's event rows are answered from memory (the
// rows themselves are compared with the cache off in metadata_caching_test);
// with the state not kept they are read every time.
TEST_P(KeptMachineStateTest, ThroughABacklogTheOpenEventsAreAnsweredFromMemory) {
  for (const bool bKept : {false, true}) {
    SCOPED_TRACE(bKept);
    SetMachineStateCaching(bKept);
    for (int cycle = 0; cycle < 3; ++cycle) {
      Append(kCycle, kStart, t(bKept * 1000 + cycle * 120));
      Append(kCycle, kEnd, t(bKept * 1000 + cycle * 120 + 60));
    }
    const int64_t lHits = OpenEventHits();
    for (int row = 0; row < 6; ++row) ASSERT_EQ(Next(), "");
    if (bKept) {
      EXPECT_GT(OpenEventHits(), lHits);
    } else {
      EXPECT_EQ(OpenEventHits(), lHits);
    }
  }
  SetMachineStateCaching(true);
  const auto events = Events(1, kCycle);
  ASSERT_EQ(events.size(), 6u);
  for (const auto& event : events) EXPECT_FALSE(event.IsNull("STOP_TIME"));
}

TEST_P(KeptMachineStateTest, AnEventEndedByAnotherApplicationWhileCaughtUpIsSeen) {
  Append(kCycle, kStart, t(0));
  ASSERT_EQ(Next(), "");
  // The log is empty: another application may write now, and ends the cycle.
  Exec("update T_SFC_EVENT set STOP_TIME = " + Literal(t(30)) +
       " where MACHINE_ID = 1 and COMMAND_ID = " + std::to_string(kCycle));
  Exec("update T_SFC_MACHINE_EVENT set EVENT_ID = null where MACHINE_ID = 1 and COMMAND_ID = " +
       std::to_string(kCycle));
  Append(kCycle, kEnd, t(60));
  ASSERT_EQ(Next(), "");
  const auto events = Rows("select * from T_SFC_EVENT where MACHINE_ID = 1 and COMMAND_ID = " +
                           std::to_string(kCycle));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Text("STOP_TIME"), t(30).ToText());
}

TEST_P(KeptMachineStateTest, AWaitingEventCallThatFailsUndoesExactlyItsRow) {
  if (GetParam() != "PostgreSQL") GTEST_SKIP() << "event calls wait only on PostgreSQL";
  Append(kCycle, kStart, t(0));
  Append(kCycle, kEnd, t(60));
  Append(kCycle, kStart, t(120));
  ASSERT_EQ(Next(), "");
  // Through the backlog the open cycle is kept; a write behind the
  // collector's back (which ownership rules out) makes its end find none.
  Exec("update T_SFC_MACHINE_EVENT set EVENT_ID = null where MACHINE_ID = 1 and COMMAND_ID = " +
       std::to_string(kCycle));
  const std::string error = Next();
  EXPECT_NE(error.find("SetEventStopTime(MachineID =1, CommandID =" + std::to_string(kCycle)),
            std::string::npos)
      << error;
  EXPECT_NE(error.find("found no open event to end"), std::string::npos) << error;
  // The cycle end's other work went with it, and the row stays in the log.
  const auto records = Records(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Long("FINISHED_CYCLES"), 0);
  EXPECT_EQ(Count("T_SFC_MDC_LOG"), 2);
  const auto events = Events(1, kCycle);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].IsNull("STOP_TIME"));
}

TEST_P(KeptMachineStateTest, AnEventFunctionDroppedUnderTheLoopFailsOneRowThenStatementsRun) {
  if (GetParam() != "PostgreSQL") GTEST_SKIP() << "event calls wait only on PostgreSQL";
  Append(kCycle, kStart, t(0));
  Append(kCycle, kEnd, t(60));
  ASSERT_EQ(Next(), "");
  Exec("drop function SetEventStopTime");
  EXPECT_NE(Next(), "");
  EXPECT_FALSE(object_->session.ServerEventFunctions());
  // Read again, the row ends its cycle by the statements.
  ASSERT_EQ(Next(), "");
  const auto events = Events(1, kCycle);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Text("STOP_TIME"), t(60).ToText());
}

TEST_P(KeptMachineStateTest, ARecordMadeOrSplitIsKeptAndNotReadBack) {
  CountStatements();
  Append(kCycle, kStart, t(0));  // the machine's first record
  Append(kCycle, kEnd, t(60));
  Append(kLogon, kStart, t(120), "jsmith");  // splits the record
  Append(kCycle, kStart, t(180));
  for (int row = 0; row < 4; ++row) {
    counts_->clear();
    ASSERT_EQ(Next(), "") << "row " << row;
    // The first row finds no record; the split reads the one it closes.
    EXPECT_EQ(Counted("select T_SFC_MACHINE_DATA"), row == 0 ? 1 : row == 2 ? 3 : 0)
        << "row " << row << "\n" << testsupport::PerRowLines(*counts_, 1);
  }

  const auto records = Records(1);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Long("FINISHED_CYCLES"), 1);
  EXPECT_FALSE(records[1].IsNull("USER_ID"));
  EXPECT_EQ(records[1].Text("CYCLE_START_TIME"), t(180).ToText());
  EXPECT_EQ(CurrentRecordID(1), records[1].Long("MACHINE_DATA_ID"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, KeptMachineStateTest,
                         testing::ValuesIn(testsupport::AvailableKinds()),
                         [](const testing::TestParamInfo<std::string>& param_info) {
                           return param_info.param;
                         });

}  // namespace
