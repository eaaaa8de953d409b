#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TestWorld.h"
#include "platform/Log.h"
#include "platform/Store.h"

namespace {

namespace fs = std::filesystem;
using platform::Store;

constexpr int kPairs = 6;

// Big enough that a commit spans many pages, so kills land inside page writes too.
std::string Document(int64_t frame) {
  std::string text;
  const std::string piece = "{\"frame\":" + std::to_string(frame) + ",\"pad\":\"装备\"},";
  while (text.size() < 40'000) text += piece;
  return text;
}

// One frame of the writer: every key encodes the frame number, so a mix of frames shows.
void WriteFrame(Store& store, int64_t frame) {
  if (frame % 5 == 0) store.DeleteAll();
  store.SetInt("frame", frame);
  for (int i = 0; i < kPairs; ++i) {
    store.SetInt("k_" + std::to_string(i), frame);
    store.SetString("s_" + std::to_string(i), "frame:" + std::to_string(frame));
  }
  if (frame % 2) {
    store.SetInt("odd", frame);
    store.SetString("flip", std::to_string(frame));
  } else {
    store.DeleteKey("odd");
    store.SetInt("flip", frame);
  }
  store.SetString("doc", Document(frame));
}

void DieOnError(platform::LogLevel level, std::string_view) {
  if (level == platform::LogLevel::kError) _exit(4);
}

// Runs in the forked child: no test framework here, and never returns.
[[noreturn]] void RunWriter(const std::string& path, int report) {
  platform::SetLogSink(DieOnError);  // a failed commit must not be reported as done
  std::unique_ptr<Store> store = platform::OpenSqliteStore(path);
  if (!store) _exit(2);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (int64_t frame = store->GetInt("frame") + 1;; ++frame) {
    WriteFrame(*store, frame);
    store->Commit();
    if (write(report, &frame, sizeof frame) != sizeof frame) _exit(3);
    if (std::chrono::steady_clock::now() > deadline) _exit(5);
  }
}

// Checks the store holds exactly one whole frame and returns it.
int64_t CheckConsistent(const std::string& path) {
  std::unique_ptr<Store> store = platform::OpenSqliteStore(path);
  EXPECT_NE(store, nullptr);
  if (!store) return -1;
  const int64_t frame = store->GetInt("frame");
  if (frame == 0) {
    EXPECT_FALSE(store->HasKey("frame"));
    EXPECT_FALSE(store->HasKey("doc"));
    return 0;
  }
  for (int i = 0; i < kPairs; ++i) {
    const std::string k = "k_" + std::to_string(i);
    const std::string s = "s_" + std::to_string(i);
    EXPECT_EQ(store->GetInt(k), frame) << k;
    EXPECT_EQ(store->GetString(k), "") << k;
    EXPECT_EQ(store->GetString(s), "frame:" + std::to_string(frame)) << s;
    EXPECT_EQ(store->GetInt(s), 0) << s;
  }
  EXPECT_EQ(store->HasKey("odd"), frame % 2 == 1);
  EXPECT_EQ(store->GetInt("odd"), frame % 2 ? frame : 0);
  EXPECT_EQ(store->GetString("flip"), frame % 2 ? std::to_string(frame) : "");
  EXPECT_EQ(store->GetInt("flip"), frame % 2 ? 0 : frame);
  EXPECT_TRUE(store->GetString("doc") == Document(frame)) << "doc of another frame";
  return frame;
}

TEST(StoreKillTest, KilledWriterNeverLeavesAMixedOrBrokenStore) {
  const fs::path dir =
      fs::temp_directory_path() /
      ("store-kill-" + std::to_string(getpid()) + "-" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(dir);
  const std::string path = (dir / "save.db").string();
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  LogCapture log;

  int64_t committed = 0;
  int killed_while_writing = 0;
  constexpr int kRounds = 14;
  for (int round = 0; round < kRounds && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      RunWriter(path, fds[1]);
    }
    close(fds[1]);

    int64_t reported = committed;
    int64_t value = 0;
    int delay_ms;
    if (round % 4 == 3) {
      // Now and then kill during the open itself (recovery of the last victim's log).
      delay_ms = std::uniform_int_distribution(0, 4)(random);
    } else {
      // Wait for the first commit so that, however slow the machine, the kill hits the writes.
      pollfd ready{fds[0], POLLIN, 0};
      ASSERT_EQ(poll(&ready, 1, 20'000), 1) << "writer never committed";
      ASSERT_EQ(read(fds[0], &value, sizeof value), static_cast<ssize_t>(sizeof value));
      reported = value;
      delay_ms = std::uniform_int_distribution(2, 100)(random);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "writer ended on its own, status " << status;
    while (read(fds[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value)) {
      reported = value;
    }
    close(fds[0]);

    const int64_t frame = CheckConsistent(path);
    // Every reported commit is durable; the one in flight when the kill came may be too.
    EXPECT_TRUE(frame == reported || frame == reported + 1)
        << "store has frame " << frame << ", last reported commit " << reported;
    if (reported > committed) ++killed_while_writing;
    committed = frame;
  }
  EXPECT_GE(killed_while_writing, kRounds / 2);
  EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().find(".bad-"), std::string::npos)
        << "store was found broken: " << entry.path();
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
