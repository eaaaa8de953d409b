/*
 * Checks that redo records survive encoding and that a scan returns only an unbroken sequence.
 * Append chains records by passing each one's end as the next one's start, and Seqs scans from
 * offset 0 and keeps the sequence numbers. The main test then closes the log, damages a record
 * through an ordinary file stream, and opens it again to see where the scan stops.
 */
#include "platform/RedoLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::RedoLog;

class RedoLogTest : public testing::Test {
 protected:
  void TearDown() override {
    // The overload with an error code does not throw, and a test that never made the file passes
    // through here too.
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  // Appends records with the given sequence numbers; returns where each one starts.
  std::vector<size_t> Append(RedoLog& log, const std::vector<uint64_t>& seqs) {
    std::vector<size_t> starts;
    size_t end = 0;
    for (uint64_t seq : seqs) {
      std::string body;
      RedoLog::Encode(false, {{RedoLog::Kind::kInt, "lvnum", static_cast<int64_t>(seq), {}}}, body);
      starts.push_back(end);
      // The last argument receives the end of the new record, which is where the next one starts.
      EXPECT_TRUE(log.Append(end, 7, seq, body, end));
    }
    return starts;
  }
  std::vector<uint64_t> Seqs(const RedoLog& log, uint64_t id = 7) {
    std::vector<uint64_t> seqs;
    for (const auto& record : log.Scan(id, 0, log.Capacity())) seqs.push_back(record.seq);
    return seqs;
  }

  // The process id and test name keep tests running at the same time on separate files.
  std::string path_ =
      (fs::temp_directory_path() / ("redo-test-" + std::to_string(::getpid()) + "-" +
                                    testing::UnitTest::GetInstance()->current_test_info()->name()))
          .string();
};

TEST_F(RedoLogTest, BodiesRoundTrip) {
  std::string body;
  RedoLog::Encode(true,
                  {{RedoLog::Kind::kText, "user_system", 0, std::string_view("{\"a\":\0}", 7)},
                   {RedoLog::Kind::kInt, "lvnum", -9, {}},
                   {RedoLog::Kind::kDelete, "isrun", 0, {}}},
                  body);
  bool wipe = false;
  std::vector<std::string> seen;
  ASSERT_TRUE(RedoLog::Decode(body, wipe, [&](const RedoLog::Entry& e) {
    seen.push_back(std::to_string(static_cast<int>(e.kind)) + " " + std::string(e.key) + " " +
                   std::to_string(e.number) + " " + std::string(e.text));
  }));
  EXPECT_TRUE(wipe);
  EXPECT_EQ(seen, (std::vector<std::string>{std::string("2 user_system 0 {\"a\":\0}", 23),
                                            "1 lvnum -9 ", "0 isrun 0 "}));
  EXPECT_FALSE(RedoLog::Decode(body.substr(0, body.size() - 3), wipe, [](const auto&) {}));
}

// The scan stops at a record cut short, at a gap in the numbers, and at another database's.
TEST_F(RedoLogTest, ScanStopsAtTheFirstRecordThatDoesNotFollow) {
  std::string reason;
  auto log = RedoLog::Open(path_, reason);
  ASSERT_NE(log, nullptr) << reason;
  const std::vector<size_t> starts = Append(*log, {4, 5, 6, 8});
  EXPECT_EQ(Seqs(*log), (std::vector<uint64_t>{4, 5, 6}));
  EXPECT_TRUE(Seqs(*log, 8).empty());
  EXPECT_EQ(RedoLog::OpenToRead(path_)->Scan(7, 0, log->Capacity()).size(), 3u);
  // The writer is still open here: a reader is admitted beside it, a second writer is not.
  EXPECT_EQ(RedoLog::Open(path_, reason), nullptr) << "a second writer";

  // A byte of record 6 changed, as a kill in the middle of its copy would leave it.
  log.reset();
  {
    std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary);
    // starts[2] is the record numbered 6, so 4 and 5 before it must still be found.
    file.seekp(static_cast<std::streamoff>(starts[2] + 40));
    file.put('\x7f');
  }
  log = RedoLog::Open(path_, reason);
  ASSERT_NE(log, nullptr) << reason;
  EXPECT_EQ(Seqs(*log), (std::vector<uint64_t>{4, 5}));
}

}  // namespace
