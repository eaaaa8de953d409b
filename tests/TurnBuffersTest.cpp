// What the turn's loops and writes reuse instead of allocating: they must still give exactly
// what a fresh build would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestWorld.h"
#include "platform/ChildList.h"
#include "platform/Json.h"
#include "platform/Widgets.h"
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
