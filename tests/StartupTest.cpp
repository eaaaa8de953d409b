#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "RunGame.h"
#include "TestWorld.h"
#include "core/Home.h"
#include "core/HomeLogin.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "items/Equip.h"
#include "platform/Widgets.h"

using platform::Json;

namespace {

// Remembers every key the game writes.
class RecordingStore : public platform::Store {
 public:
  // The set belongs to the caller and must outlive the store, so the test declares it before the
  // world that owns this object.
  explicit RecordingStore(std::set<std::string>* written)
      : inner_(platform::MakeMemoryStore()), written_(written) {}
  int64_t GetInt(std::string_view k) const override { return inner_->GetInt(k); }
  std::string GetString(std::string_view k) const override { return inner_->GetString(k); }
  void SetInt(std::string_view k, int64_t v) override {
    // The key is noted even if the value does not change, and DeleteKey does not take it out
    // again. The set therefore means "was written at some time", not "exists now".
    written_->emplace(k);
    inner_->SetInt(k, v);
  }
  void SetString(std::string_view k, std::string_view v) override {
    written_->emplace(k);
    inner_->SetString(k, v);
  }
  bool HasKey(std::string_view k) const override { return inner_->HasKey(k); }
  void DeleteKey(std::string_view k) override { inner_->DeleteKey(k); }
  void DeleteAll() override { inner_->DeleteAll(); }
  void Commit() override {}

 private:
  std::unique_ptr<platform::Store> inner_;
  // Borrowed, not owned.
  std::set<std::string>* written_;
};

// Compared byte for byte with the stored text, so member order and the compact spacing count as
// much as the values. Adding or moving a member of the initial save means changing this literal
// too.
const char* kInitialSave =
    R"({"mer_loc":2,"mer":{"1":{"exp":0,"lv":1,"sk":{"322":1},"fea":[5]}},"mer_sk_def":{},)"
    R"("user_sk_def":{},"user":{"1":{"exp":0,"lv":1,"sk":{"1":1},"att":0,"def":0,"life":0,)"
    R"("neng":0,"fea":[1]}},"vip":0,"lv":1,"lv2":1,"def_user":1,"def_mer":1,"max_skill":6,)"
    R"("money":0,"def_sk":{"1":309,"2":310},"sk":{"309":1,"310":1,"311":1},"tal":{},"diff2":1,)"
    R"("diff":1,"back_num":20,"equip":{},"mer_equip":{},"mer_equip_lv":{},"equip_lv":{},"ba":{},)"
    R"("back":[],"stone":0,"task":{},"ln_lv":0,"ln_exp":0,"ln_task":0,"holy":{},"achieve":{},)"
    R"("resource":{"1":1}})";

TEST(Startup, FreshInstallWritesExactlyTheInitialSave) {
  std::set<std::string> written;
  TestWorld world(RPG_DATA_DIR, std::make_unique<RecordingStore>(&written));
  world.Enter("HomeLogin");
  EXPECT_EQ(written, std::set<std::string>{"user_system"}) << "the first scene writes one key";
  for (int i = 0; i < 10 && world.engine->SceneName() != "AttHome"; ++i) world.Frames(1);
  ASSERT_EQ(world.engine->SceneName(), "AttHome");
  world.Frames(5);
  EXPECT_EQ(world.store->GetString("user_system"), kInitialSave);
  EXPECT_EQ(world.store->GetString("arrange"),
            R"({"arr1":{"type":1,"num":1},"arr2":{"type":1,"num":1},"arr3":{"type":0,"num":1},)"
            R"("guide":0})");
  EXPECT_EQ(world.store->GetInt("automatic1"), 1);
  EXPECT_EQ(world.store->GetInt("automatic2"), 1);
  EXPECT_EQ(world.store->GetString("skillauto"), "{}");
  EXPECT_EQ(world.store->GetString("task"), "{}");
  EXPECT_EQ(written, (std::set<std::string>{"user_system", "arrange", "automatic1", "automatic2",
                                            "skillauto", "task"}));
  EXPECT_EQ(world.Find("Top/Money")->GetInChildren<platform::Label>()->text(), "0");
}

TEST(Startup, AnExistingSaveIsKeptAndNormalised) {
  TestWorld world;
  Json doc = core::HomeLogin::InitialDocument();
  doc["money"] = 120;
  // Stored with an indent of 2 but expected back in compact form below, which proves that the game
  // rewrote the save and kept its content, including the money of 120.
  world.store->SetString("user_system", doc.dump(2));
  world.store->SetInt("masonry", 35);
  world.store->SetInt("talent", 4);
  world.Enter("AttHome");
  world.Frames(2);
  EXPECT_EQ(world.store->GetString("user_system"), doc.dump());
  auto text = [&](const char* path) {
    return world.Find(path)->GetInChildren<platform::Label>()->text();
  };
  EXPECT_EQ(text("Top/Masonry"), "35");
  EXPECT_EQ(text("Top/Money"), "120");
  // The stone counter shows the separate "talent" key, set to 4 above, and not the "stone" member
  // of the save document.
  EXPECT_EQ(text("Top/Stone"), "4");
}

TEST(Startup, UnfinishedRunResumesInTheBattleScene) {
  TestWorld world;
  // This flag alone sends the login scene to Att instead of AttHome.
  world.store->SetInt("isrun", 1);
  world.Enter("HomeLogin");
  for (int i = 0; i < 20 && world.engine->SceneName() != "Att"; ++i) world.Frames(1);
  EXPECT_EQ(world.engine->SceneName(), "Att");
  EXPECT_NE(core::Tool::Instance, nullptr) << "the battle scene has its shared services";
}

TEST(Startup, BrokenTableLeavesOnlyItsHolderEmpty) {
  TempData data;
  // The data directory gets just the files named here and in the lines below. Talent.json is left
  // out on purpose to cover a missing table next to a damaged one.
  for (const char* f :
       {"Scenes/AttHome.json", "Prefabs/Prompt.json", "Prefabs/Load.json", "Settings/actions.json"})
    data.CopyFromGame(f);
  for (const char* f : {"Json/Level.json", "Json/Enemy.json", "Json/Equip.json", "Json/Task.json"})
    data.Write(f, R"({"1": {}})");
  // The text breaks off inside an object, so parsing it must fail.
  data.Write("Json/User.json", R"({"user": {"1": )");
  // Created before the world so that messages logged while the tables load are caught.
  LogCapture log;
  TestWorld world(data.Root());
  world.Enter("AttHome");
  world.Frames(3);
  ASSERT_NE(core::Tool::Instance, nullptr);
  EXPECT_FALSE(core::Tool::Instance->userJob);
  EXPECT_TRUE(core::Tool::Instance->levelJob);
  EXPECT_TRUE(core::Tool::Instance->taskJob);
  EXPECT_FALSE(core::Home::Instance->talent) << "Talent.json is missing";
  int user_lines = 0, talent_lines = 0;
  for (const std::string& line : log.Lines()) {
    // The comparison adds 0 or 1, so this counts lines that mention the file, not mentions within
    // a line.
    user_lines += line.find("Json/User.json") != std::string::npos;
    talent_lines += line.find("Json/Talent.json") != std::string::npos;
  }
  // One line per bad table although several frames have run: the failure is reported once, not
  // repeated each frame.
  EXPECT_EQ(user_lines, 1);
  EXPECT_EQ(talent_lines, 1);
  core::Tool::Instance->RefShopSkill();  // needs the User table: waits, stores an empty offer
  // Read with no frame in between, so the empty offer has to be stored during the call itself.
  EXPECT_EQ(world.store->GetString("shop_skill"), "{}");
  // A further 60 frames show that the wait for the User table does not disturb the scene.
  world.Frames(60);
  EXPECT_EQ(world.engine->SceneName(), "AttHome");
}

class EquipScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f :
         {"Scenes/AttHome.json", "Prefabs/Prompt.json", "Prefabs/Load.json",
          "Settings/actions.json", "Prefabs/Home/Equip.json", "Prefabs/Home/Back.json"})
      data.CopyFromGame(f);
    data.Write("Json/Equip.json",
               R"({"1": {"101": {"name": "短剑", "type": 1, "ico": "Equip/1_1"},
                         "401": {"name": "皮甲", "type": 4, "ico": "Equip/4_1"}}})");
    world = std::make_unique<TestWorld>(data.Root());
  }
  void Open(const Json& save, int eq_mer = 0) {
    Json doc = core::HomeLogin::InitialDocument();
    doc.update(save);
    core::StaticSave::Write(*world->store, doc);
    world->store->SetInt("eq_mer", eq_mer);
    world->Enter("AttHome");
    world->Frames(2);
  }
  items::Equip* Tile(const std::string& path) {
    platform::Node* n = world->Find(path);
    return n ? n->Get<items::Equip>() : nullptr;
  }
  std::string Action(const std::string& path) {
    return items::Equip::Taps().Name(*world->engine, Tile(path)->type);
  }
  std::string Sprite(const std::string& path) {
    return world->Find(path)->Get<platform::Image>()->sprite();
  }
  TempData data;
  std::unique_ptr<TestWorld> world;
};

TEST_F(EquipScreen, SecondBackpackPageShowsItemsEmptyAndLockedPlaces) {
  Json back = Json::array();
  for (int i = 0; i < 18; ++i) back.push_back({{"id", i % 2 ? 101 : 401}, {"qu", 1 + i % 6}});
  Open({{"back", back}, {"back_num", 20}, {"money", 0}});
  core::Home::Instance->BackList(2);
  world->Frames(1);
  platform::Node* backs = world->Find("Equips/Bottom/Backs");
  ASSERT_EQ(backs->Children().size(), 15u);
  for (int slot = 0; slot < 15; ++slot) {
    const int index = 15 + slot;
    auto* equip = backs->ChildAt(slot)->Get<items::Equip>();
    const std::string want = index < 18 ? "DecEquip" : index < 20 ? "Nothing" : "PayBack";
    EXPECT_EQ(items::Equip::Taps().Name(*world->engine, equip->type), want) << "index " << index;
    if (want == "DecEquip") {
      EXPECT_EQ(equip->num, index);
      EXPECT_EQ(equip->ispos, 1);
      EXPECT_EQ(backs->ChildAt(slot)->Name(), std::to_string(index));
    }
  }
  EXPECT_EQ(Sprite("Equips/Bottom/Backs/15/Image"), "Img/Equip/1_1");
  EXPECT_EQ(Sprite("Equips/Bottom/Backs/16/Image"), "Img/Equip/4_1");
  EXPECT_EQ(Sprite("Equips/Bottom/Backs/16"), "Img/Bg/EquipBg/5");
  EXPECT_EQ(world->Find("Equips/Nums/Num")->Get<platform::Label>()->text(), "2/5");
  core::Home::Instance->BackList(1);
  world->Frames(1);
  EXPECT_EQ(backs->Children().size(), 15u) << "a redraw replaces the page's tiles";
}

TEST_F(EquipScreen, WornTilesAndEnhancementButtons) {
  for (int diff : {1, 2}) {
    Open({{"equip", {{"1", {{"id", 101}, {"qu", 4}}}}},
          {"equip_lv", {{"1", 3}}},
          {"mer_equip", {{"4", {{"id", 401}, {"qu", 2}}}}},
          {"diff", diff}});
    core::Home::Instance->EquipList();
    world->Frames(1);
    EXPECT_EQ(world->Find("Equips/Top")->Children().size(), 6u);
    EXPECT_EQ(Action("Equips/Top/1/Eq"), "DecEquip");
    EXPECT_EQ(Tile("Equips/Top/1/Eq")->ispos, 2);
    EXPECT_EQ(Sprite("Equips/Top/1/Eq"), "Img/Bg/EquipBg/4");
    EXPECT_EQ(Sprite("Equips/Top/1/Eq/Image"), "Img/Equip/1_1");
    EXPECT_EQ(world->Find("Equips/Top/1/Eq/LvNum")->Get<platform::Label>()->text(), "3");
    EXPECT_TRUE(world->Find("Equips/Top/1/Eq/LvNum")->Shown());
    EXPECT_FALSE(world->Find("Equips/Top/2/Eq/LvNum")->Shown());
    EXPECT_EQ(Action("Equips/Top/2/Eq"), "Nothing");
    EXPECT_EQ(Sprite("Equips/Top/2/Eq/Image"), "Img/Bg/Equip/2");
    EXPECT_EQ(world->Find("Equips/Top/3/Btn")->Shown(), diff > 1) << "diff " << diff;
  }
  Open({{"mer_equip", {{"4", {{"id", 401}, {"qu", 2}}}}}, {"diff", 1}}, 2);
  core::Home::Instance->EquipList();
  EXPECT_EQ(Action("Equips/Top/4/Eq"), "DecEquip") << "eq_mer 2 shows the mercenary's items";
}

TEST(HeadlessDriver, PlaysLikeAPlayer) {
  int status = -1;
  const std::string out = RunGame(
      "frames 5\nscene\nshown Equips\ntap Home/Tabs/EquipBtn\nwait 0.6\nshown Equips\n"
      "text Equips/Nums/Num\nint automatic1\nhas isrun\nsetstr note 你好\nstr note\nquit\n"
      "scene\n",
      &status);
  // Successful frames, tap, wait and setstr commands print nothing. The second "scene" leaves no
  // line because quit ends the script before it.
  EXPECT_EQ(out, "AttHome\n0\n1\n1/5\n1\n0\n你好\n");
  EXPECT_EQ(status, 0);
}

TEST(HeadlessDriver, FailuresAreReportedAndFailTheRun) {
  int status = -1;
  // Errors appear in the output in script order and do not stop the run: the final scene command
  // still answers, but the exit status becomes 1.
  const std::string out =
      RunGame("frames 5\ntap Nope/Nothing\ntap Equips/Close\nbogus\nscene\n", &status);
  EXPECT_EQ(out,
            "error: tap Nope/Nothing: no such node\nerror: tap Equips/Close: hidden\n"
            "error: unknown command bogus\nAttHome\n");
  EXPECT_EQ(status, 1);
  const std::string resumed = RunGame("setint isrun 1\nframes 10\nscene\n", &status);
  EXPECT_EQ(resumed, "Att\n");
}

// Waits that would never end, or that mean nothing, are refused, and the script goes on.
TEST(HeadlessDriver, RefusesNumbersOutOfRange) {
  const std::string frames = "error: frames needs a whole number from 0 to 216000\n";
  const std::string wait = "error: wait needs seconds from 0 to 3600\n";
  const std::string setint = "error: setint needs a key and a whole number that fits 64 bits\n";
  // Includes values just past a limit, such as 216001 frames, 3600.5 seconds and 2^63 for setint,
  // and text that is a number only in part, such as 2s and 12x.
  const std::pair<const char*, std::string> cases[] = {
      {"frames 99999999999999", frames},
      {"frames 216001", frames},
      {"frames -5", frames},
      {"frames 1.5", frames},
      {"frames", frames},
      {"wait 1e12", wait},
      {"wait 3600.5", wait},
      {"wait nan", wait},
      {"wait inf", wait},
      {"wait -1", wait},
      {"wait 2s", wait},
      {"setint lvnum 9223372036854775808", setint},
      {"setint lvnum 12x", setint},
  };
  std::string script = "frames 5\n", want;
  // Script and expected output grow together, so a refused line that printed nothing or printed
  // twice would shift the comparison.
  for (const auto& [line, error] : cases) {
    script += std::string(line) + "\n";
    want += error;
  }
  // The accepted ends of the ranges: the smallest 64-bit number is stored and read back, and zero
  // is a valid count for frames and wait.
  script += "setint lvnum -9223372036854775808\nint lvnum\nframes 0\nwait 0\nscene\n";
  want += "-9223372036854775808\nAttHome\n";
  int status = -1;
  EXPECT_EQ(RunGame(script, &status), want);
  EXPECT_EQ(status, 1);
}

}  // namespace
