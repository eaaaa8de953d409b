// What the turn's loops and writes reuse instead of allocating: they must still give exactly
// what a fresh build would.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LevelStart.h"
#include "TestWorld.h"
#include "battle/AttRunLv.h"
#include "battle/Enemy.h"
#include "battle/User.h"
#include "platform/ChildList.h"
#include "platform/Json.h"
#include "platform/Widgets.h"
#include "skills/RunSkillSystem.h"
#include "skills/Skill.h"
#include "skills/SkillStore.h"

namespace {

using platform::ChildList;
using platform::Json;
using platform::Label;
using platform::Node;
using skills::SkillStore;

std::vector<std::string> Names(const ChildList<Label>& list) {
  std::vector<std::string> names;
  for (const Label* l : list) names.push_back(l->node()->Name());
  return names;
}

TEST(DumpInto, WritesWhatDumpWritesOverWhateverTheBufferHeld) {
  const std::vector<Json> docs = {
      Json::object(),
      Json::parse(
          R"({"z":1,"a":[1,2.5,-3e-7,true,null,18446744073709551615],"t":"勇者\n\"q\"\\"})"),
      Json::parse(R"({"1":{"lv":5,"max_lv":5,"num":0},"301":{"lv":1,"max_lv":10,"num":12}})"),
      Json::array(),
      Json("text"),
  };
  std::string out = std::string(300, '#');
  for (const Json& doc : docs) {
    platform::DumpInto(doc, out);
    EXPECT_EQ(out, doc.dump());
  }
  // Like dump(): a text that is not UTF-8 throws, and the next document comes out whole.
  EXPECT_THROW(platform::DumpInto(Json("\xff"), out), Json::type_error);
  platform::DumpInto(docs[2], out);
  EXPECT_EQ(out, docs[2].dump());
}

// The run-state document is kept parsed between writes; a write from elsewhere, or another
// store, must never be answered from the kept copy.
TEST(SkillStore, KeptDocumentFollowsTheStoreItWrites) {
  auto a = platform::MakeMemoryStore();
  auto b = platform::MakeMemoryStore();
  SkillStore::Put(*a, 1, 5, 5, 0);
  SkillStore::Put(*a, 301, 3, 10, 0);
  SkillStore::Set(*a, 1, "num", 4);
  SkillStore::Set(*a, 2, "num", 9);  // no such slot: nothing written
  EXPECT_EQ(a->GetString("skill"),
            R"({"1":{"lv":5,"max_lv":5,"num":4},"301":{"lv":3,"max_lv":10,"num":0}})");

  a->SetString("skill", R"({"7":{"lv":1,"max_lv":3,"num":2}})");  // a resumed save
  SkillStore::Set(*a, 7, "num", 1);
  EXPECT_EQ(a->GetString("skill"), R"({"7":{"lv":1,"max_lv":3,"num":1}})");

  SkillStore::Set(*b, 7, "num", 0);
  EXPECT_FALSE(b->HasKey("skill")) << "a fresh store holds no slot to change";
  SkillStore::Put(*b, 3, 1, 1, 2);
  EXPECT_EQ(b->GetString("skill"), R"({"3":{"lv":1,"max_lv":1,"num":2}})");

  SkillStore::Erase(*a, 7);
  EXPECT_EQ(a->GetString("skill"), "{}");
  a->SetString("skill", "not a document");
  EXPECT_TRUE(SkillStore::Read(*a).empty());
  SkillStore::Put(*a, 2, 1, 1, 0);
  EXPECT_EQ(a->GetString("skill"), R"({"2":{"lv":1,"max_lv":1,"num":0}})");
}

// Counts the writes of one key, keeping everything in a memory store.
class KeyWrites : public platform::Store {
 public:
  explicit KeyWrites(std::string key) : key_(std::move(key)) {}
  int64_t GetInt(std::string_view k) const override { return inner_->GetInt(k); }
  std::string GetString(std::string_view k) const override { return inner_->GetString(k); }
  bool TextEquals(std::string_view k, std::string_view t) const override {
    return inner_->TextEquals(k, t);
  }
  void SetInt(std::string_view k, int64_t v) override {
    count += k == key_;
    inner_->SetInt(k, v);
  }
  void SetString(std::string_view k, std::string_view v) override {
    count += k == key_;
    inner_->SetString(k, v);
  }
  bool HasKey(std::string_view k) const override { return inner_->HasKey(k); }
  void DeleteKey(std::string_view k) override {
    count += k == key_;
    inner_->DeleteKey(k);
  }
  void DeleteAll() override { inner_->DeleteAll(); }
  void Commit() override {}
  int count = 0;

 private:
  std::string key_;
  std::unique_ptr<platform::Store> inner_ = platform::MakeMemoryStore();
};

// The bar's document is written in a turn only when a slot changed in it: automatic turns of
// ordinary blows leave it alone, a cast and its cooldown count down are written at once.
TEST(SkillStore, ATurnWritesTheBarOnlyWhenASlotChanged) {
  auto backing = std::make_unique<KeyWrites>("skill");
  KeyWrites& writes = *backing;
  TestWorld world(RPG_DATA_DIR, std::move(backing));
  StartLevel(world);
  battle::AttRunLv& run = *battle::AttRunLv::Instance;
  auto& bar = dynamic_cast<skills::RunSkillSystem&>(run.Skills());
  battle::User& hero = *world.Find("Bottom")->Get<battle::User>();
  battle::Enemy& enemy = *world.Find("Y1/Enemy")->Get<battle::Enemy>();
  bar.AddSkill(hero, 1, 1);
  skills::Skill& wall = *bar.BarSlot(1);
  enemy.att = 1;
  enemy.life = enemy.max_life = 1'000'000;
  hero.life = hero.max_life = 1'000'000;
  world.store->SetString("skillauto", "{}");
  auto turn = [&] {
    hero.neng = hero.GetMaxAttr(2);
    run.EnemyAutomaticRun(enemy);
    world.Seconds(0.7);
  };
  turn();
  const int before = writes.count;
  for (int i = 0; i < 3; ++i) turn();
  EXPECT_EQ(writes.count, before) << "ordinary blows changed no slot";
  wall.ClearCooling();
  EXPECT_EQ(writes.count, before) << "a refresh of a ready slot changed nothing";

  world.store->SetString("skillauto", R"({"1": 1})");
  turn();
  ASSERT_GT(wall.cooling, 0) << "the skill was cast";
  EXPECT_GT(writes.count, before);
  world.store->SetString("skillauto", "{}");
  for (int i = 0; i < 2; ++i) {
    const int at = writes.count;
    turn();
    EXPECT_GT(writes.count, at) << "the cooldown counted down";
    // What a resumed run reads is what the bar holds.
    EXPECT_EQ(SkillStore::Read(*world.store)["1"]["num"], wall.cooling);
  }
}

class EngineData : public testing::Test {
 protected:
  void SetUp() override {
    data_.Write("Prefabs/Cell.json", R"({"name": "Cell", "components": [{"component": "Label"}]})");
    data_.Write("Scenes/T.json", R"({"root": {"name": "T", "children": [{"name": "Row",
        "children": [
          {"name": "a", "components": [{"component": "Label"}]},
          {"name": "b"},
          {"name": "c", "components": [{"component": "Label"}]},
          {"name": "d", "components": [{"component": "Label"}]}]}]}})");
  }
  TempData data_;
};

TEST_F(EngineData, ChildListKeepsTheChildrenAsListedWhileLoopsChangeAndNest) {
  TestWorld world(data_.Root());
  world.Enter("T");
  Node* row = world.Find("Row");
  ASSERT_NE(row, nullptr);
  world.Find("Row/d")->Destroy();
  std::vector<std::string> seen, inner;
  for (Label* l : ChildList<Label>(row)) {
    seen.push_back(l->node()->Name());
    if (l->node()->Name() != "a") continue;
    world.engine->Instantiate("Cell", row);
    world.Find("Row/c")->Destroy();
    inner = Names(ChildList<Label>(row));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(inner, (std::vector<std::string>{"a", "Cell"}));
  world.Frames(1);
  EXPECT_EQ(Names(ChildList<Label>(row)), (std::vector<std::string>{"a", "Cell"}));
  EXPECT_TRUE(ChildList<Label>(nullptr).empty());
}

// A template's reports name its own file and the path below its root, also when it is the base
// of a node of another template.
TEST_F(EngineData, TemplateReportsNameTheirFileAndPath) {
  data_.Write("Prefabs/P.json", R"({"name": "P",
      "components": [{"component": "Image", "sprit": "x"}],
      "children": [{"name": "Inner", "children": [
        {"name": "Deep", "components": [{"component": "Label", "size": "big"}]}]}]})");
  data_.Write("Prefabs/Outer.json", R"({"name": "Outer", "children": [
      {"name": "Slot", "prefab": "P", "components": [{"component": "Nope"}]}]})");
  TestWorld world(data_.Root());
  world.Enter("T");
  LogCapture log;
  ASSERT_NE(world.engine->Instantiate("Outer", world.Find("Row")), nullptr);
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{
                "unknown field \"sprit\" of Image in Prefabs/P.json at its root",
                "field \"size\" of Label should be whole number in Prefabs/P.json at Inner/Deep",
                "unknown component \"Nope\" in Prefabs/Outer.json at Slot",
            }));
}

}  // namespace
