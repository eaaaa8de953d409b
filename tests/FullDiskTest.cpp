// The disk filling up under a running game, and a game killed with the database's journals
// left beside its save.
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "TestWorld.h"
#include "app/SaveStore.h"
#include "core/HomeLogin.h"
#include "core/StaticSave.h"
#include "platform/Log.h"
#include "platform/Store.h"
#include "platform/StoreFaults.h"

namespace {

namespace fs = std::filesystem;

// What the child that plays on a small disk of its own reports by its exit status.
enum Outcome : int {
  kFine = 0,
  kNoDisk = 77,       // no mount is possible here: the test is skipped
  kNoStore = 2,       // the store did not open on the small disk
  kNotFull = 3,       // the disk never filled
  kNeverRefused = 4,  // no commit was refused while the disk was full
  kNotLanded = 5,     // the commits refused while full never reached the file
};

const char* Says(int outcome) {
  switch (outcome) {
    case kNoStore:
      return "the store did not open";
    case kNotFull:
      return "the disk never filled";
    case kNeverRefused:
      return "no commit was refused on the full disk";
    case kNotLanded:
      return "the refused commits never landed once there was room";
    default:
      return "unexpected exit";
  }
}

// A small tmpfs of its own at `at`, in a mount namespace of this process alone.
bool MountSmallDisk(const std::string& at) {
  if (geteuid() == 0) {
    if (unshare(CLONE_NEWNS) != 0) return false;
  } else {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tmpfs", at.c_str(), "tmpfs", 0, "size=12m") == 0;
}

bool g_refused = false;  // the child's store logged a commit refused for the full disk

// Runs in the forked child: fills a real disk under an open store and plays on. The commits are
// refused, never fatal, and land once there is room again. (On tmpfs the open's read of the log
// already backs its pages, so the log's own reservation is checked in StoreTest.)
[[noreturn]] void PlayOnAFillingDisk(const std::string& disk) {
  if (!MountSmallDisk(disk)) _exit(kNoDisk);
  platform::SetLogSink([](platform::LogLevel level, std::string_view line) {
    if (level == platform::LogLevel::kError && line.find("full") != std::string_view::npos)
      g_refused = true;
  });
  const std::string path = disk + "/save.db";
  std::unique_ptr<platform::Store> store = platform::OpenSqliteStore(path);
  if (!store) _exit(kNoStore);
  store->SetInt("lvnum", 1);
  store->Sync();
  {
    std::ofstream filler(disk + "/filler", std::ios::binary);
    const std::string chunk(64 * 1024, 'f');
    while (filler.write(chunk.data(), static_cast<std::streamsize>(chunk.size())) &&
           filler.flush()) {
    }
  }
  if (std::ofstream(disk + "/probe") << std::string(8192, 'p') << std::flush) _exit(kNotFull);
  for (int i = 2; i < 400; ++i) {
    store->SetString("user_system", std::string(30'000, static_cast<char>('a' + i % 26)));
    store->SetInt("lvnum", i);
    store->Commit();
  }
  store->Sync();
  if (!g_refused) _exit(kNeverRefused);
  fs::remove(disk + "/filler");
  store->Sync();
  store.reset();
  store = platform::OpenSqliteStore(path);
  if (!store || store->GetInt("lvnum") != 399) _exit(kNotLanded);
  _exit(kFine);
}

TEST(FullDisk, FillingUpDuringPlayRefusesCommitsAndNeverKillsTheGame) {
  TempData dir;
  const std::string disk = dir.Root() + "/disk";
  fs::create_directories(disk);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) PlayOnAFillingDisk(disk);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoDisk) GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(WEXITSTATUS(status), kFine) << Says(WEXITSTATUS(status));
}

std::string Playable(int money) {
  platform::Json doc = core::HomeLogin::InitialDocument();
  doc["money"] = money;
  return doc.dump();
}

// A game killed while it played leaves the database's own journals (-wal, -shm) and its redo
// log beside the save: the next start plays on, with the last commit, on a disk with room and on
// a full one.
TEST(FullDisk, AGameKilledWithItsJournalsInPlaceStartsAgain) {
  TempData killed;
  const std::string path = killed.Root() + "/save.db";
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::unique_ptr<platform::Store> store = app::OpenSaveStore(path);
    if (!store) _exit(2);
    store->SetString("user_system", Playable(4321));
    store->Sync();
    store->SetString("user_system", Playable(4322));
    store->Commit();
    const char done = 1;
    if (write(report[1], &done, 1) != 1) _exit(3);
    pause();
    _exit(0);
  }
  close(report[1]);
  pollfd ready{report[0], POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 20'000), 1) << "the game never committed";
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
  close(report[0]);
  for (const char* journal : {"-wal", "-shm", "-redo"})
    ASSERT_TRUE(fs::exists(path + journal)) << journal << " was not left behind";

  for (bool disk_full : {false, true}) {
    SCOPED_TRACE(disk_full ? "full disk" : "room on the disk");
    TempData start;
    for (const char* suffix : {"", "-wal", "-shm", "-redo"})
      fs::copy_file(path + suffix, start.Root() + "/save.db" + suffix);
    platform::InjectedStoreFaults().disk_full = disk_full;
    std::unique_ptr<platform::Store> store = app::OpenSaveStore(start.Root() + "/save.db");
    ASSERT_TRUE(store);
    platform::Store* raw = store.get();
    TestWorld world(RPG_DATA_DIR, std::move(store));
    world.Enter("HomeLogin");
    world.Frames(2);
    if (platform::Node* told = world.Find("TalkSelect/Box/Btn1")) world.engine->Tap(told);
    world.Frames(3);
    EXPECT_EQ(world.engine->SceneName(), "AttHome");
    std::optional<platform::Json> save = core::StaticSave::Read(*raw);
    ASSERT_TRUE(save);
    EXPECT_EQ(save->value("money", 0), 4322);
    platform::InjectedStoreFaults().disk_full = false;
  }
}

}  // namespace
