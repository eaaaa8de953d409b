#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "TestWorld.h"
#include "app/SaveStore.h"
#include "core/HomeLogin.h"
#include "core/StaticSave.h"
#include "platform/StoreFaults.h"
#include "platform/Widgets.h"

using platform::Json;

namespace {

std::string Text(TestWorld& world, const std::string& path) {
  platform::Node* n = world.Find(path);
  auto* label = n ? n->GetInChildren<platform::Label>() : nullptr;
  return label ? label->text() : "<none>";
}

// A path that does not exist also counts as not shown, so an EXPECT_FALSE on this cannot tell a
// hidden node from a renamed one.
bool Shown(TestWorld& world, const std::string& path) {
  platform::Node* n = world.Find(path);
  return n && n->ShownInTree();
}

// Differs from a new save only in money, so a test can tell a loaded document from a fresh one by
// comparing the dumped text.
std::string Playable(int money) {
  Json doc = core::HomeLogin::InitialDocument();
  doc["money"] = money;
  return doc.dump();
}

// Every way a stored document can be unplayable, with and without a run in progress.
TEST(SaveRepair, DamagedDocumentIsKeptAsideAndARunIsEnded) {
  Json no_user = core::HomeLogin::InitialDocument();
  no_user.erase("user");
  Json mer_text = core::HomeLogin::InitialDocument();
  mer_text["mer"] = "1";
  Json hero_number = core::HomeLogin::InitialDocument();
  hero_number["user"]["1"] = 7;
  const std::string cases[] = {"{\"money\":",  "[1,2]",         "{\"money\":5}",
                               no_user.dump(), mer_text.dump(), hero_number.dump()};
  for (const std::string& damaged : cases) {
    for (int isrun : {0, 1}) {
      TestWorld world;
      world.store->SetString("user_system", damaged);
      world.store->SetInt("isrun", isrun);
      world.Enter("HomeLogin");
      world.Frames(3);
      EXPECT_EQ(world.engine->SceneName(), "HomeLogin") << damaged;
      ASSERT_TRUE(Shown(world, "Repair")) << damaged;
      EXPECT_EQ(world.store->GetString("user_system_damaged"), damaged);
      EXPECT_EQ(world.store->GetInt("isrun"), 0) << "never resumed into an empty battle";
      EXPECT_EQ(Text(world, "Repair/Text").find("未完成的冒险已结束") != std::string::npos,
                isrun == 1);
      EXPECT_FALSE(Shown(world, "Repair/Cloud")) << "a guest has no cloud copy";

      world.engine->Tap(world.Find("Repair/Fresh"));
      world.Frames(3);
      EXPECT_EQ(world.engine->SceneName(), "AttHome");
      EXPECT_EQ(world.store->GetString("user_system"), core::HomeLogin::InitialDocument().dump());
      EXPECT_EQ(world.store->GetInt("repair"), 0);
      EXPECT_EQ(world.store->GetString("user_system_damaged"), damaged) << "kept for support";
    }
  }
}

TEST(SaveRepair, AskedAgainUntilThePlayerChooses) {
  auto store = platform::MakeMemoryStore();
  // Taken before ownership moves into the world; the pointer is good only while the world keeps
  // the store alive.
  platform::Store* raw = store.get();
  TestWorld world(RPG_DATA_DIR, std::move(store));
  raw->SetString("user_system", "{broken");
  world.Enter("HomeLogin");
  world.Frames(2);
  ASSERT_TRUE(Shown(world, "Repair"));
  // The player quits here; the next start finds the marker, not a fresh document.
  world.Enter("AttHome");
  world.Frames(3);
  EXPECT_EQ(world.engine->SceneName(), "HomeLogin");
  EXPECT_TRUE(Shown(world, "Repair"));
  // The text was moved, not copied. With this key gone, the save would look like a new player's if
  // the marker were ignored.
  EXPECT_FALSE(raw->HasKey("user_system"));
  EXPECT_EQ(raw->GetString("user_system_damaged"), "{broken");
}

TEST(SaveRepair, AnUnplayableCopyFromALoginSendsTheHomeSceneToTheRepair) {
  TestWorld world;
  world.store->SetString("user_system", Playable(3));
  world.Enter("AttHome");
  world.Frames(2);
  // Shows that the home scene accepts a playable document, so the later redirect is caused by the
  // replaced one.
  ASSERT_EQ(world.engine->SceneName(), "AttHome");
  world.store->SetString("user_system", "{\"money\":9}");
  world.store->SetInt("isrun", 1);
  world.Enter("AttHome");
  world.Frames(4);
  EXPECT_EQ(world.engine->SceneName(), "HomeLogin") << "not the battle";
  EXPECT_TRUE(Shown(world, "Repair"));
}

TEST(SaveRepair, ABattleStartedWithoutTheRecordsItNeedsEndsInTheRepair) {
  TestWorld world;
  Json no_mer = core::HomeLogin::InitialDocument();
  no_mer.erase("mer");
  world.store->SetString("user_system", no_mer.dump());
  world.store->SetInt("isrun", 1);
  world.store->SetString("runlv_type", "1");
  world.store->SetString("runlv", "1");
  world.Enter("Att");
  for (int i = 0; i < 60 && world.engine->SceneName() != "HomeLogin"; ++i) world.Frames(1);
  world.Frames(2);
  EXPECT_EQ(world.engine->SceneName(), "HomeLogin");
  EXPECT_TRUE(Shown(world, "Repair"));
  EXPECT_EQ(world.store->GetInt("isrun"), 0);
  EXPECT_EQ(world.store->GetString("user_system_damaged"), no_mer.dump());
}

class SaveRepairCloud : public ::testing::Test {
 protected:
  // Leaves the repair panel open for a player with a stored login, which is what makes the cloud
  // button appear.
  void SetUp() override {
    world.store->SetString("username", "player1");
    world.store->SetString("logintime", "tok1");
    world.store->SetString("user_system", "garbage");
    world.Enter("HomeLogin");
    world.Frames(2);
  }
  TestWorld world;
};

TEST_F(SaveRepairCloud, CloudCopyReplacesTheDamagedDocumentOnce) {
  ASSERT_TRUE(Shown(world, "Repair/Cloud"));
  EXPECT_NE(Text(world, "Repair/Text").find("player1"), std::string::npos);
  world.engine->Tap(world.Find("Repair/Cloud"));
  // Two taps fall in the same frame and a third comes a frame later, all before the reply, so both
  // kinds of repeat must be ignored.
  world.engine->Tap(world.Find("Repair/Cloud"));
  world.Frames(1);
  world.engine->Tap(world.Find("Repair/Cloud"));
  ASSERT_EQ(world.http.Count("zdmember"), 1) << "one request however often it is tapped";
  EXPECT_EQ(world.http.requests[0].Field("logintime"), "tok1");
  // The reply has three parts split by "|": here 2 for success, 77 which ends up in masonry, and
  // the document with money 500, which is stored as it came.
  world.http.Reply(0, "2|77|" + Playable(500));
  world.Frames(4);
  EXPECT_EQ(world.engine->SceneName(), "AttHome");
  EXPECT_EQ(world.store->GetString("user_system"), Playable(500));
  EXPECT_EQ(world.store->GetInt("masonry"), 77);
  EXPECT_FALSE(world.store->HasKey("repair"));
}

TEST_F(SaveRepairCloud, RefusedOrFailedLoadStaysOnThePanel) {
  const std::pair<const char*, const char*> replies[] = {
      {"1|", "未找到加载数据"}, {"2|77|[1]", "数据错误"}, {"", "网络连接错误"}};
  for (auto [reply, prompt] : replies) {
    world.engine->Tap(world.Find("Repair/Cloud"));
    const int at = world.http.Last("zdmember");
    if (*reply) {
      world.http.Reply(at, reply);
    } else {
      world.http.Fail(at);
    }
    world.Frames(2);
    EXPECT_EQ(world.engine->SceneName(), "HomeLogin") << reply;
    EXPECT_EQ(Text(world, "Prompt"), prompt) << reply;
    EXPECT_FALSE(world.store->HasKey("user_system")) << reply;
  }
}

// A cloud copy is a save too: one that cannot be played is not adopted, the panel says so and
// leaves only the fresh start; one whose choice names no record is repaired and played.
TEST_F(SaveRepairCloud, UnplayableCloudCopyIsSaidAndLeavesTheFreshStart) {
  Json no_mer = core::HomeLogin::InitialDocument();
  no_mer.erase("mer");
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  const std::string copies[] = {"{\"money\":5}", no_mer.dump(), "{\"a\":" + deep + "}"};
  for (const std::string& copy : copies) {
    TestWorld w;
    w.store->SetString("username", "player1");
    w.store->SetString("user_system", "garbage");
    w.Enter("HomeLogin");
    w.Frames(2);
    w.engine->Tap(w.Find("Repair/Cloud"));
    w.http.Reply(w.http.Last("zdmember"), "2|77|" + copy);
    w.Frames(4);
    EXPECT_EQ(w.engine->SceneName(), "HomeLogin") << copy;
    EXPECT_NE(Text(w, "Repair/Text").find("云存档也无法使用"), std::string::npos) << copy;
    EXPECT_FALSE(Shown(w, "Repair/Cloud")) << copy;
    EXPECT_FALSE(w.store->HasKey("user_system")) << copy;
    // Quitting here asks the same again.
    w.Enter("HomeLogin");
    w.Frames(2);
    EXPECT_FALSE(Shown(w, "Repair/Cloud")) << copy;
    EXPECT_NE(Text(w, "Repair/Text").find("云存档也无法使用"), std::string::npos) << copy;
    w.engine->Tap(w.Find("Repair/Fresh"));
    w.Frames(3);
    EXPECT_EQ(w.engine->SceneName(), "AttHome") << copy;
    EXPECT_EQ(w.store->GetString("user_system"), core::HomeLogin::InitialDocument().dump());
    EXPECT_FALSE(w.store->HasKey("repair_cloud"));
  }
}

TEST_F(SaveRepairCloud, CloudCopyWithAnUnresolvedChoiceIsRepairedAndPlayed) {
  Json copy = Json::parse(Playable(500));
  copy["def_user"] = "abc";
  world.engine->Tap(world.Find("Repair/Cloud"));
  world.http.Reply(world.http.Last("zdmember"), "2|77|" + copy.dump());
  world.Frames(4);
  EXPECT_EQ(world.engine->SceneName(), "AttHome");
  const Json stored = Json::parse(world.store->GetString("user_system"));
  EXPECT_EQ(stored["def_user"], 1);
  EXPECT_EQ(stored["money"], 500);
}

// A store file the game cannot use: moved aside, the player told, the account it named offered.
class DamagedStoreFile : public ::testing::Test {
 protected:
  std::string Path() const { return dir.Root() + "/save.db"; }
  TempData dir;
};

TEST_F(DamagedStoreFile, NotADatabaseStartsAsAGuestAfterTellingThePlayer) {
  // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
  // before the store opens the path.
  std::ofstream(Path(), std::ios::binary) << std::string(8192, 'x');
  std::unique_ptr<platform::Store> store = app::OpenSaveStore(Path());
  ASSERT_TRUE(store);
  platform::Store* raw = store.get();
  TestWorld world(RPG_DATA_DIR, std::move(store));
  world.Enter("HomeLogin");
  world.Frames(2);
  ASSERT_TRUE(Shown(world, "Repair"));
  EXPECT_NE(Text(world, "Repair/Text").find("存档文件已损坏"), std::string::npos);
  EXPECT_FALSE(Shown(world, "Repair/Cloud"));
  // Only checks that the marker is set; its text is free to change.
  EXPECT_NE(raw->GetString("repair_store"), "");
  world.engine->Tap(world.Find("Repair/Fresh"));
  world.Frames(3);
  EXPECT_EQ(world.engine->SceneName(), "AttHome");
  EXPECT_FALSE(raw->HasKey("repair_store"));
}

TEST_F(DamagedStoreFile, AccountNamedInTheDamagedFileIsOffered) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Path().c_str(), &db), SQLITE_OK);
  // Unlike the file of x's, this is a real SQLite database whose rows can be read, so the login
  // can be recovered although the table has an extra column and the document is broken.
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, int_value INTEGER,"
                         " text_value BLOB, stray INTEGER);"
                         "INSERT INTO kv(key, text_value) VALUES('username', '勇者之心'),"
                         " ('logintime', 'tok5'), ('user_system', '{');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Closed first so that this connection holds nothing on the file when the store opens it.
  sqlite3_close(db);
  TestWorld world(RPG_DATA_DIR, app::OpenSaveStore(Path()));
  world.Enter("HomeLogin");
  world.Frames(2);
  ASSERT_TRUE(Shown(world, "Repair/Cloud"));
  EXPECT_NE(Text(world, "Repair/Text").find("勇者之心"), std::string::npos);
  world.engine->Tap(world.Find("Repair/Cloud"));
  // No frame runs after the tap, so the request must go out within the tap itself. Stopping here
  // on a wrong count also keeps the index below in range.
  ASSERT_EQ(world.http.Count("zdmember"), 1);
  EXPECT_EQ(world.http.requests[0].Field("username"), "勇者之心");
  EXPECT_EQ(world.http.requests[0].Field("logintime"), "tok5");
}

// A save the game cannot write to is kept as it is; the player is told before the game goes on,
// on what the file held, and told again at the next start while it lasts.
TEST_F(DamagedStoreFile, AnUnwritableSaveIsKeptAndThePlayerToldBeforePlaying) {
  struct Case {
    const char* name;
    bool disk_full;
    int open_errno;
    bool other_game;  // another game process has the store open
    const char* told;
  };
  for (const Case& c : {Case{"full disk", true, 0, false, "存储空间不足"},
                        Case{"read-only folder", false, EROFS, false, "无法写入"},
                        Case{"another game", false, 0, true, "另一个窗口"}}) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<platform::Store> other = app::OpenSaveStore(Path());
    other->SetString("user_system", Playable(4321));
    other->Commit();
    if (!c.other_game) other.reset();
    platform::StoreFaults& faults = platform::InjectedStoreFaults();
    faults.disk_full = c.disk_full;
    faults.open_errno = c.open_errno;
    for (int start = 0; start < 2; ++start) {
      SCOPED_TRACE(start);
      std::unique_ptr<platform::Store> store = app::OpenSaveStore(Path());
      platform::Store* raw = store.get();
      TestWorld world(RPG_DATA_DIR, std::move(store));
      world.Enter("HomeLogin");
      world.Frames(2);
      EXPECT_EQ(world.engine->SceneName(), "HomeLogin") << "not before the player was told";
      EXPECT_NE(Text(world, "TalkSelect/Box/Text").find(c.told), std::string::npos);
      world.engine->Tap(world.Find("TalkSelect/Box/Btn1"));
      world.Frames(3);
      EXPECT_EQ(world.engine->SceneName(), "AttHome");
      EXPECT_EQ(core::StaticSave::Read(*raw)->value("money", 0), 4321);
    }
    faults.disk_full = false;
    faults.open_errno = 0;
    other.reset();
    for (const auto& entry : std::filesystem::directory_iterator(dir.Root()))
      EXPECT_EQ(entry.path().string().find(".bad-"), std::string::npos) << entry.path();
    EXPECT_EQ(core::StaticSave::Read(*app::OpenSaveStore(Path()))->value("money", 0), 4321);
  }
}

}  // namespace
