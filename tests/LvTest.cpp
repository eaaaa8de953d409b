#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "TestWorld.h"
#include "core/HomeLogin.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "meta/Lv.h"
#include "platform/Widgets.h"

using meta::Lv;
using platform::Json;
using platform::Node;

namespace {

// The game's scenes and tables, with a level section whose order is not numeric: the list must
// follow the file, and unlocking must follow the numbers.
class LvData {
 public:
  // Copies the data into a temporary directory, so rewriting the level table leaves the source
  // tree as it was. It has to be finished before a `TestWorld` is built on that directory.
  LvData() {
    namespace fs = std::filesystem;
    for (const char* dir : {"Scenes", "Prefabs", "Json", "Settings"})
      fs::copy(fs::path(RPG_DATA_DIR) / dir, fs::path(data.Root()) / dir,
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    Json level = Json::parse(std::ifstream(std::string(RPG_DATA_DIR) + "/Json/Level.json"));
    Json ordered = Json::object();
    // All six entries copy the same level, so only key and position differ. The order tells three
    // rules apart: numeric order would put 4 before 5, text order would put 10 before 2, and only
    // file order gives 1, 2, 3, 5, 4, 10.
    for (const char* k : {"1", "2", "3", "5", "4", "10"}) ordered[k] = level["1"]["1"];
    level["1"] = ordered;
    data.Write("Json/Level.json", level.dump());
  }
  TempData data;
};

class LvTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(Json::object()); }
  void Start(const Json& changes) {
    world = std::make_unique<TestWorld>(files.data.Root());
    core::HomeLogin::UserInitialization(*world->store);
    world->store->SetString("username", "player1");
    Json save = *core::StaticSave::Read(*world->store);
    for (auto it = changes.begin(); it != changes.end(); ++it) save[it.key()] = it.value();
    core::StaticSave::Write(*world->store, save);
    world->Enter("AttHome");
    world->Frames(3);
    ASSERT_NE(core::Tool::Instance, nullptr);
    ASSERT_TRUE(core::Tool::Instance->levelJob);
  }
  Node* Find(const std::string& path) { return world->Find(path); }
  void Tap(const std::string& path) {
    Node* n = Find(path);
    ASSERT_NE(n, nullptr) << path;
    std::string why;
    ASSERT_TRUE(world->engine->Tap(n, &why)) << path << ": " << why;
  }
  // Tiles of a container: name, open ("Enter" with the id) and the label's colour is white.
  std::vector<std::string> Open(const std::string& container) {
    std::vector<std::string> open;
    for (auto& tile : Find(container)->Children()) {
      Lv* lv = tile->Get<Lv>();
      const bool white = tile->FindOrNull("Num")->GetInChildren<platform::Label>()->color() ==
                         platform::Color{255, 255, 255, 255};
      const bool open_tile = Lv::Taps().Is(*world->engine, lv->type, "Enter");
      EXPECT_EQ(open_tile, white) << tile->Name();
      if (open_tile) {
        EXPECT_EQ(lv->id, tile->Name());
        open.push_back(tile->Name());
      }
    }
    return open;
  }
  std::vector<std::string> Names(const std::string& container) {
    std::vector<std::string> names;
    for (auto& tile : Find(container)->Children())
      if (!tile->Dying()) names.push_back(tile->Name());
    return names;
  }
  // Difficulty buttons: "" for an inert one, else its id; "*" marks the selected look.
  std::vector<std::string> Diffs(const std::string& container) {
    std::vector<std::string> out;
    for (auto& b : Find(container)->Children()) {
      if (b->Dying()) continue;
      Lv* lv = b->Get<Lv>();
      std::string s = lv->type != platform::TapKind::Nothing() ? lv->id : "";
      if (b->Get<platform::Image>()->sprite() == "Img/Bg/ButtonR") s += "*";
      out.push_back(s);
    }
    return out;
  }
  std::string PromptText() { return Find("Prompt")->GetInChildren<platform::Label>()->text(); }
  void Answer(const std::string& endpoint, const std::string& body) {
    const int i = world->http.Last(endpoint);
    ASSERT_GE(i, 0) << endpoint;
    world->http.Reply(i, body);
    world->Frames(2);
  }
  int64_t Money() { return (*core::StaticSave::Read(*world->store))["money"].get<int64_t>(); }

  // Declared before `world`, so it is destroyed after it and the directory's owner outlives the
  // world using that path.
  LvData files;
  std::unique_ptr<TestWorld> world;
};

TEST_F(LvTest, LevelListFollowsTheFileAndUnlocksByNumber) {
  struct Case {
    int lv, diff, shown_diff;
    std::vector<std::string> open;
    std::vector<std::string> diffs;
  };
  // `lv` limits the list only at the difficulty reached: with lv 4, diff 2, difficulty 2 opens 1
  // to 4 and keeps 5 locked although it stands before 4 in the file, while difficulty 1 opens
  // everything. No difficulty buttons appear at diff 1, and at diff 2 the third is inert. A diff
  // of 4 lies past the last button, so even difficulty 3 is fully open.
  const Case cases[] = {
      {4, 1, 1, {"1", "2", "3", "4"}, {}},
      {4, 2, 1, {"1", "2", "3", "5", "4", "10"}, {"1*", "2", ""}},
      {4, 2, 2, {"1", "2", "3", "4"}, {"1", "2*", ""}},
      {1, 4, 3, {"1", "2", "3", "5", "4", "10"}, {"1", "2", "3*"}},
  };
  for (const Case& c : cases) {
    Start(Json{{"lv", c.lv}, {"diff", c.diff}});
    Lv::ScGk(*world->engine, c.shown_diff);
    world->Frames(1);
    EXPECT_TRUE(Find("Lv")->Shown());
    EXPECT_EQ(Names("Lv/Bg/LvNum"), (std::vector<std::string>{"1", "2", "3", "5", "4", "10"}));
    EXPECT_EQ(Open("Lv/Bg/LvNum"), c.open) << c.lv << "/" << c.diff << " at " << c.shown_diff;
    EXPECT_EQ(Diffs("Lv/Diffs"), c.diffs) << c.lv << "/" << c.diff << " at " << c.shown_diff;
    EXPECT_EQ(world->store->GetString("runlv_type"), "1");
    EXPECT_EQ(world->store->GetInt("runlv_diff"), c.shown_diff);
  }
}

TEST_F(LvTest, DifficultyButtonsRedrawTheList) {
  Start(Json{{"lv", 2}, {"diff", 2}});
  Tap("Home/Start");
  EXPECT_TRUE(Find("LvFl")->Shown());
  EXPECT_TRUE(Find("LvFl/Btns/Image2")->Shown());
  Tap("LvFl/Btns/Image1");
  world->Frames(1);
  Tap("Lv/Diffs/2");
  world->Frames(1);
  EXPECT_EQ(Open("Lv/Bg/LvNum"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Diffs("Lv/Diffs"), (std::vector<std::string>{"1", "2*", ""}));
  EXPECT_EQ(world->store->GetInt("runlv_diff"), 2);
  // Redrawing leaves one set of tiles.
  EXPECT_EQ(Names("Lv/Bg/LvNum").size(), 6u);
  // Three buttons again, since the old ones must be gone or dying after the redraw.
  EXPECT_EQ(Names("Lv/Diffs").size(), 3u);
}

TEST_F(LvTest, ModePanelHidesTheRealmAtTheFirstDifficulty) {
  Tap("Home/Start");
  EXPECT_TRUE(Find("LvFl")->Shown());
  EXPECT_FALSE(Find("LvFl/Btns/Image2")->Shown());
}

TEST_F(LvTest, LevelTileStartsTheRunFromTheSelection) {
  Start(Json{{"lv", 3}, {"diff", 2}});
  // Set to 1 first, so the 0 expected below proves that the tap resets it.
  world->store->SetInt("isrun", 1);
  Lv::ScGk(*world->engine, 2);
  world->Frames(1);
  Tap("Lv/Bg/LvNum/3");
  EXPECT_EQ(world->store->GetString("runlv_type"), "1");
  EXPECT_EQ(world->store->GetString("runlv"), "3");
  EXPECT_EQ(world->store->GetInt("runlv_diff"), 2);
  EXPECT_EQ(world->store->GetInt("isrun"), 0);
  EXPECT_EQ(world->http.Count("secretrealmcs"), 0);  // levels are free
  world->Frames(3);
  EXPECT_EQ(world->engine->SceneName(), "Att");
}

TEST_F(LvTest, ALockedLevelOrDungeonSaysWhatOpensIt) {
  Start(Json{{"lv", 4}, {"diff", 1}, {"lv2", 1}, {"diff2", 1}});
  Lv::ScGk(*world->engine, 1);
  world->Frames(1);
  Tap("Lv/Bg/LvNum/10");
  EXPECT_EQ(PromptText(), "通关第9关后解锁");
  EXPECT_EQ(world->store->GetInt("isrun"), 0);
  EXPECT_EQ(world->engine->SceneName(), "AttHome") << "a locked level starts nothing";
  Lv::Dungeons(*world->engine, 1);
  world->Frames(1);
  Tap("Dungeons/LvNums/3");
  EXPECT_EQ(PromptText(), "通关第2个地下城后解锁");
}

TEST_F(LvTest, DungeonsOpenAfterTheThirdLevel) {
  struct Case {
    int lv, diff, lv2, diff2, shown_diff;
    bool opens;
    std::vector<std::string> open;
  };
  const Case cases[] = {
      {3, 1, 1, 1, 1, false, {}},
      {4, 1, 2, 1, 1, true, {"1", "2"}},
      {1, 2, 1, 2, 2, true, {"1"}},
      {1, 2, 1, 2, 1, true, {"1", "2", "3", "4", "5", "6"}},
  };
  for (const Case& c : cases) {
    Start(Json{{"lv", c.lv}, {"diff", c.diff}, {"lv2", c.lv2}, {"diff2", c.diff2}});
    Lv::Dungeons(*world->engine, c.shown_diff);
    world->Frames(1);
    EXPECT_EQ(Find("Dungeons")->Shown(), c.opens) << c.lv << "/" << c.diff;
    EXPECT_EQ(world->engine->Panels().Top() == Find("Dungeons"), c.opens);
    if (!c.opens) {
      EXPECT_TRUE(Find("Prompt")->Shown());
      EXPECT_EQ(PromptText(), "普通关卡第三关通关后解锁");
      EXPECT_NE(world->store->GetString("runlv_type"), "2");
      continue;
    }
    EXPECT_EQ(Open("Dungeons/LvNums"), c.open);
    Node* first = Find("Dungeons/LvNums/1");
    EXPECT_EQ(first->FindOrNull("Image")->Get<platform::Image>()->sprite(), "Img/Bg/DunBg/1");
    EXPECT_EQ(first->FindOrNull("Num")->GetInChildren<platform::Label>()->text(), "迷雾森林");
    EXPECT_EQ(world->store->GetString("runlv_type"), "2");
    EXPECT_EQ(Diffs("Dungeons/Diffs").size(), c.diff2 > 1 ? 3u : 0u);
  }
}

TEST(LvPrices, FromTheDaysEntries) {
  struct Case {
    int realmtype;
    int64_t n, masonry, gold;
  };
  // For type 3 the cases charge n - 4 entries, at least one, each 30 masonry; gold rises every
  // five entries from 20000 to 40000, 60000 and then 100000. So n = 10 is 6 entries: 180 masonry,
  // or 5 × 20000 + 40000 gold. For type 2 a single entry is charged, and its gold price steps up
  // at n = 20, 30 and 40.
  const Case cases[] = {
      {3, 4, 30, 20000},
      {3, 5, 30, 20000},
      {3, 0, 30, 20000},
      {3, 10, 180, 5 * 20000 + 40000},
      {3, 19, 450, 5 * 20000 + 5 * 40000 + 5 * 60000},
      {3, 21, 510, 5 * 20000 + 5 * 40000 + 5 * 60000 + 2 * 100000},
      {2, 19, 30, 20000},
      {2, 20, 30, 40000},
      {2, 29, 30, 40000},
      {2, 30, 30, 60000},
      {2, 40, 30, 100000},
  };
  for (const Case& c : cases) {
    const Lv::Prices p = Lv::RealmPrices(c.realmtype, c.n);
    EXPECT_EQ(p.masonry, c.masonry) << c.realmtype << " n=" << c.n;
    EXPECT_EQ(p.gold, c.gold) << c.realmtype << " n=" << c.n;
  }
}

// The secret realm's entry through the server: free, paid in gold, paid in premium currency.
class LvRealmEntry : public LvTest {
 protected:
  // Leaves each test with the entry check sent and unanswered. The save needs diff 2, because the
  // realm button is hidden at the first difficulty. Tests call this again to get a new world with
  // 150000 gold and a new pending check.
  void SetUp() override {
    Start(Json{{"lv", 1}, {"diff", 2}, {"money", 150000}});
    Tap("Home/Start");
    Tap("LvFl/Btns/Image2");
    EXPECT_TRUE(Find("Load")->Shown());
    const int check = world->http.Last("secretrealmcs");
    ASSERT_GE(check, 0);
    EXPECT_EQ(world->http.requests[check].Field("username"), "player1");
    EXPECT_EQ(world->http.requests[check].Field("type"), "3");
  }
  void ExpectRealmRun() {
    EXPECT_EQ(world->store->GetString("runlv_type"), "3");
    EXPECT_EQ(world->store->GetString("runlv"), "1");
    EXPECT_EQ(world->store->GetInt("runlv_diff"), 1);
    EXPECT_EQ(world->store->GetInt("isrun"), 0);
    world->Frames(3);
    EXPECT_EQ(world->engine->SceneName(), "Att");
  }
};

TEST_F(LvRealmEntry, FreeEntryGoesStraightToTheRun) {
  // A leftover difficulty that the entry has to overwrite, as the realm run is expected to store
  // 1.
  world->store->SetInt("runlv_diff", 3);
  Answer("secretrealmcs", "2_0");
  EXPECT_EQ(world->http.Count("secretrealmlvrun"), 0);
  ExpectRealmRun();
}

TEST_F(LvRealmEntry, RepliesThatOpenNoPayment) {
  // An empty body, a missing count, a part too many and a count that is not a number: each must
  // hide the loading panel and stay on the home scene.
  for (const char* body : {"", "1", "1_2_3", "1_x"}) {
    SetUp();
    Answer("secretrealmcs", body);
    EXPECT_FALSE(Find("MansoryPay")->Shown()) << body;
    EXPECT_FALSE(Find("Load")->Shown()) << body;
    EXPECT_EQ(world->engine->SceneName(), "AttHome") << body;
  }
  SetUp();
  world->http.Fail(world->http.Last("secretrealmcs"));
  world->Frames(2);
  EXPECT_EQ(PromptText(), "网络连接错误");
  EXPECT_FALSE(Find("MansoryPay")->Shown());
}

TEST_F(LvRealmEntry, PaidInGold) {
  Answer("secretrealmcs", "1_10");
  ASSERT_TRUE(Find("MansoryPay")->Shown());
  EXPECT_EQ(world->engine->Panels().Top(), Find("MansoryPay"));
  EXPECT_FALSE(Find("Load")->Shown());
  EXPECT_EQ(Find("MansoryPay/Btns/M1/Num")->GetInChildren<platform::Label>()->text(), "180");
  EXPECT_EQ(Find("MansoryPay/Btns/M2/Num")->GetInChildren<platform::Label>()->text(), "140000");
  Tap("MansoryPay/Btns/M2");
  EXPECT_EQ(Money(), 10000);
  ASSERT_EQ(world->http.Count("secretrealmlvrun"), 1);
  EXPECT_EQ(world->http.requests[world->http.Last("secretrealmlvrun")].Field("type"), "3");
  EXPECT_EQ(world->engine->SceneName(), "AttHome");  // not before the entry is recorded
  Answer("secretrealmlvrun", "whatever");
  ExpectRealmRun();
}

TEST_F(LvRealmEntry, GoldShortOrRecordingFailed) {
  Answer("secretrealmcs", "1_25");  // 5×20000 + 5×40000 + 5×60000 + 6×100000
  Tap("MansoryPay/Btns/M2");
  EXPECT_EQ(PromptText(), "金币不足");
  EXPECT_EQ(Money(), 150000);
  EXPECT_EQ(world->http.Count("secretrealmlvrun"), 0);

  SetUp();
  Answer("secretrealmcs", "1_5");
  Tap("MansoryPay/Btns/M2");
  world->http.Fail(world->http.Last("secretrealmlvrun"));
  world->Frames(3);
  EXPECT_EQ(PromptText(), "网络连接错误");
  EXPECT_EQ(Money(), 130000);  // spent, and no run
  EXPECT_EQ(world->engine->SceneName(), "AttHome");
  // A busy server recorded nothing either: the entry stays owed, so it is not paid again.
  SetUp();
  Answer("secretrealmcs", "1_5");
  Tap("MansoryPay/Btns/M2");
  world->http.Reply(world->http.Last("secretrealmlvrun"), "", 503);
  world->Frames(3);
  EXPECT_EQ(PromptText(), "服务器繁忙，请稍后再试");
  EXPECT_EQ(Money(), 130000);
  EXPECT_EQ(world->engine->SceneName(), "AttHome");
  EXPECT_TRUE(world->store->HasKey("owed_entry_3"));
}

TEST_F(LvRealmEntry, PaidInPremiumCurrencyOnlyWhenTheServerAccepts) {
  Answer("secretrealmcs", "1_10");
  Tap("MansoryPay/Btns/M1");
  const int debit = world->http.Last("upmasonry");
  ASSERT_GE(debit, 0);
  EXPECT_EQ(world->http.requests[debit].Field("type"), "2");
  EXPECT_EQ(world->http.requests[debit].Field("json"), "6_3");
  EXPECT_EQ(world->http.requests[debit].Field("masonry"), "180");
  // A refusal records no entry and leaves the payment button usable, so the same panel can be
  // tapped again below.
  Answer("upmasonry", "3");
  EXPECT_EQ(PromptText(), "砖石不足");
  EXPECT_EQ(world->http.Count("secretrealmlvrun"), 0);

  Tap("MansoryPay/Btns/M1");
  // The second part of the reply becomes the stored masonry balance; gold stays untouched on this
  // path.
  Answer("upmasonry", "1_20_500");
  EXPECT_EQ(world->store->GetInt("masonry"), 20);
  EXPECT_EQ(Money(), 150000);
  ASSERT_EQ(world->http.Count("secretrealmlvrun"), 1);
  Answer("secretrealmlvrun", "1");
  ExpectRealmRun();
}

TEST_F(LvTest, DungeonTileAsksTheServerAndRunsThatDungeon) {
  // lv 4 unlocks the panel, and `lv2` 3 with `diff2` 2 makes dungeon 3 the last open one at
  // difficulty 2. At a count of 20 the gold price is 40000, leaving 10000 of 50000.
  Start(Json{{"lv", 4}, {"lv2", 3}, {"diff2", 2}, {"money", 50000}});
  Lv::Dungeons(*world->engine, 2);
  world->Frames(1);
  Tap("Dungeons/LvNums/3");
  const int check = world->http.Last("secretrealmcs");
  ASSERT_GE(check, 0);
  EXPECT_EQ(world->http.requests[check].Field("type"), "2");
  Answer("secretrealmcs", "1_20");
  EXPECT_EQ(Find("MansoryPay/Btns/M1/Num")->GetInChildren<platform::Label>()->text(), "30");
  // The pay button carries the id of the tapped dungeon, which is the one stored as `runlv` once
  // the entry is recorded.
  EXPECT_EQ(Find("MansoryPay/Btns/M2")->Get<Lv>()->id, "3");
  Tap("MansoryPay/Btns/M2");
  EXPECT_EQ(Money(), 10000);
  Answer("secretrealmlvrun", "");
  EXPECT_EQ(world->store->GetString("runlv_type"), "2");
  EXPECT_EQ(world->store->GetString("runlv"), "3");
  EXPECT_EQ(world->store->GetInt("runlv_diff"), 2);
  world->Frames(3);
  EXPECT_EQ(world->engine->SceneName(), "Att");
}

}  // namespace
