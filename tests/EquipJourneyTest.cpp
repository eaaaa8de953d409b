// A player's way through the equipment screen into a run: items worn, a slot enhanced, a gem set
// and a suit stone fused with the screen's buttons; the battle's top bar then shows what the
// detail panels add up to, and with everything taken off again the bare values exactly.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <set>
#include <string>

#include "Taps.h"
#include "TestWorld.h"
#include "core/HomeLogin.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "items/Equip.h"
#include "platform/Json.h"
#include "platform/Widgets.h"

namespace {

using platform::Json;

struct Bar {
  std::string att, def, life;
  bool operator==(const Bar&) const = default;
};

void PrintTo(const Bar& b, std::ostream* out) {
  *out << "att " << b.att << " def " << b.def << " life " << b.life;
}

class EquipJourney : public ::testing::Test {
 protected:
  explicit EquipJourney(uint64_t seed = 7)
      : world(RPG_DATA_DIR, platform::MakeMemoryStore(), seed) {}
  void Tap(const std::string& path) { Press(world, path); }
  void Confirm() { ::Confirm(world); }
  std::string Text(const std::string& path) const { return LabelText(world, path); }
  void Home() {
    world.Enter("AttHome");
    world.Frames(30);
    Tap("Home/Tabs/EquipBtn");
    world.Seconds(0.6);
  }
  void WaitForScene(const std::string& name) {
    for (int i = 0; i < 300 && world.engine->SceneName() != name; ++i) world.Frames(1);
    ASSERT_EQ(world.engine->SceneName(), name);
    world.Frames(3);
  }
  // The run the level screen starts, left again at once; the top bar as it began.
  Bar Run() {
    world.store->SetString("runlv_type", "1");
    world.store->SetString("runlv", "1");
    world.store->SetInt("runlv_diff", 1);
    world.store->SetInt("isrun", 0);
    world.Enter("Att");
    world.Frames(3);
    const Bar bar{Text("Bottom/TopAtt/Att/Num"), Text("Bottom/TopAtt/Def/Num"),
                  Text("Bottom/TopAtt/Life/Num")};
    world.store->SetInt("isrun", 0);
    return bar;
  }
  TestWorld world;
};

Json Item(int id, const Json& more = Json::object()) {
  Json item = {{"id", id}, {"lock", 0}, {"num", 1}, {"qu", 3}, {"extra", Json::object()}};
  item.update(more);
  return item;
}

// A panel line without its colour markup.
std::string Plain(std::string text) {
  for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at))
    text.erase(at, text.find('>', at) - at + 1);
  return text;
}

// The number written at `at` ("12.5"), 0 without one.
double NumberAt(const std::string& text, size_t at) {
  size_t end = at;
  while (end < text.size() &&
         (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.'))
    ++end;
  return end > at ? std::stod(text.substr(at, end - at)) : 0;
}

std::string Plus(const std::string& value, int add) {
  return std::to_string(std::stoi(value) + add);
}

TEST_F(EquipJourney, WhatTheScreenPutsOnIsWhatTheBattleShows) {
  Json doc = core::HomeLogin::InitialDocument();
  // The loot of a won run: a berserker blade of suit 401, a fusable ring, a socketed helmet.
  doc["back"] = {Item(90, {{"suit", 401}}), Item(91, {{"suit", ""}}),
                 Item(22, {{"hole", {{"1", ""}}}})};
  doc["diff"] = 2;
  doc["money"] = 5000;
  doc["ba"] = {{"301", 2}, {"6", 1}, {"401", 1}};
  core::StaticSave::Write(*world.store, doc);
  const Bar bare = Run();

  Home();
  for (int i = 0; i < 3; ++i) {
    Tap("Equips/Bottom/Backs/0");
    Tap("Equips/EquDes/Box/Btn/A1");
  }
  Tap("Equips/Top/4/Btn");
  Tap("Equips/UpEquip/Box/Btn");  // level 0 to 1 always succeeds
  world.engine->Panels().Close(*world.Find("Equips/UpEquip"));
  Tap("Equips/Top/2/Eq");
  Tap("Equips/EquDes/Box/Btn/A2");
  Tap("Equips/Back/Box/Backs/0");  // the red gem: +15 life
  Confirm();
  world.engine->Panels().Close(*world.Find("Equips/EquDes"));
  Tap("Equips/Top/3/Eq");
  Tap("Equips/EquDes/Box/Btn/A3");
  Tap("Equips/Back/Box/Backs/0");
  Confirm();

  // What the detail panels say: blade 45 (+4 at level 1), ring 12 and two pieces of the suit
  // +20 attack; helmet 7 defence and the gem's life.
  Tap("Equips/Top/4/Eq");
  EXPECT_EQ(Text("Equips/EquDes/Box/Center/0/Text"),
            "(主属性)基础攻击:45<color=#55DE63>(+4)</color>");
  EXPECT_NE(Text("Equips/EquDes/Box/Center/2/Text").find("(2件)+20攻击"), std::string::npos);
  const std::string max_life = bare.life.substr(bare.life.find('/') + 1);
  const std::string worn_life = Plus(max_life, 15);
  EXPECT_EQ(Run(), (Bar{Plus(bare.att, 45 + 4 + 12 + 20), Plus(bare.def, 7),
                        worn_life + "/" + worn_life}));

  Home();
  for (const char* slot : {"2", "3", "4"}) {
    Tap(std::string("Equips/Top/") + slot + "/Eq");
    Tap("Equips/EquDes/Box/Btn/A7");
  }
  EXPECT_EQ(core::StaticSave::Read(*world.store).value()["back"].size(), 3u);
  EXPECT_EQ(Run(), bare) << "everything taken off, the slot's level stays with the slot";
}

// From a new account: what level 1 drops is what gets worn, whatever the seed drops.
class FreshJourney : public EquipJourney {
 protected:
  FreshJourney() : EquipJourney(9) {}

  // From the home screen into level 1 and back, automatic play winning it.
  void WinLevelOne() {
    for (const char* path : {"Home/Start", "LvFl/Btns/Image1", "Lv/Bg/LvNum/1"}) {
      Tap(path);
      world.Seconds(0.5);
    }
    ASSERT_NO_FATAL_FAILURE(WaitForScene("Att"));
    world.store->SetInt("automatic", 1);
    for (int s = 0; s < 1200 && world.store->GetInt("isrun") == 1; ++s) world.Seconds(1);
    ASSERT_EQ(Text("GameOver/Top"), "成功");
    Tap("GameOver/Btns/Btn1");
    ASSERT_NO_FATAL_FAILURE(WaitForScene("AttHome"));
  }
  Json Save() const { return core::StaticSave::Read(*world.store).value(); }
  // The player clears the bag between runs as one sells what one will not wear (selling itself is
  // the screen tests'): socketed items and the first item with entries of each slot stay, so a
  // full bag never turns the next drops into gold.
  void KeepOnePerSlot() {
    Json doc = Save();
    Json kept = Json::array();
    std::set<int> slots;
    for (const Json& item : doc["back"])
      if (!item.contains("hole") && !item["extra"].empty() && slots.insert(Slot(item)).second)
        kept.push_back(item);
    for (const Json& item : doc["back"])
      if (item.contains("hole")) kept.push_back(item);
    doc["back"] = kept;
    core::StaticSave::Write(*world.store, doc);
  }
  items::Equip* Tile(const std::string& path) const {
    platform::Node* n = world.Find(path);
    return n ? n->Get<items::Equip>() : nullptr;
  }
  int Slot(const Json& item) const {
    return (*core::Tool::Instance->equipJob)["1"][item["id"].dump()]["type"].get<int>();
  }
  // Wears one backpack item for a slot nothing is worn in yet; false when there is none.
  bool WearOne() {
    const Json worn = Save()["equip"];
    for (int i = 0; items::Equip* tile = Tile("Equips/Bottom/Backs/" + std::to_string(i)); ++i) {
      if (!tile->eq.is_object() || worn.contains(std::to_string(Slot(tile->eq)))) continue;
      Tap("Equips/Bottom/Backs/" + std::to_string(i));
      Tap("Equips/EquDes/Box/Btn/A1");
      return true;
    }
    return false;
  }
  // The attack, defence and life the detail panel of worn slot `slot` lists: the base line with
  // its enhancement, flat entries (rounded as the unit takes them), the sockets' pieces and the
  // suit levels in force. A line that scales these by a percentage would need the stat block's
  // own arithmetic: the journey's seed drops none.
  std::map<std::string, int> Listed(int slot) {
    Tap("Equips/Top/" + std::to_string(slot) + "/Eq");
    const std::string inactive = core::Tool::GetColor(10, "");
    std::map<std::string, int> sum;
    for (const auto& line : world.Find("Equips/EquDes/Box/Center")->Children()) {
      if (line->Dying() || !line->Shown()) continue;
      const platform::Node* label = line->FindOrNull("Text");
      const std::string raw = label ? label->Get<platform::Label>()->text() : "";
      if (raw.starts_with(inactive.substr(0, inactive.find('>')))) continue;
      const std::string text = Plain(raw);
      for (const char* stat : {"攻击", "防御", "生命"}) {
        EXPECT_EQ(text.find(std::string("%") + stat), std::string::npos) << text;
        if (size_t at = text.find(std::string("基础") + stat + ":"); at != std::string::npos) {
          // "基础攻击:45(+4)": the base and the slot's enhancement
          size_t end = text.find(':', at) + 1;
          sum[stat] += static_cast<int>(NumberAt(text, end));
          if (size_t plus = text.find("(+", end); plus != std::string::npos)
            sum[stat] += static_cast<int>(NumberAt(text, plus + 2));
          continue;
        }
        // "+12攻击", "+1.5生命" or a piece's "攻击+3"
        for (size_t at = text.find(stat); at != std::string::npos; at = text.find(stat, at + 1)) {
          size_t from = at;
          while (from > 0 && (std::isdigit(static_cast<unsigned char>(text[from - 1])) ||
                              text[from - 1] == '.'))
            --from;
          const size_t after = at + std::string(stat).size();
          if (from < at && from > 0 && text[from - 1] == '+')
            sum[stat] += static_cast<int>(std::nearbyint(NumberAt(text, from)));
          else if (after < text.size() && text[after] == '+')
            sum[stat] += static_cast<int>(NumberAt(text, after + 1));
        }
      }
    }
    world.engine->Panels().Close(*world.Find("Equips/EquDes"));
    return sum;
  }
};

TEST_F(FreshJourney, WhatARunDropsIsWornAndCountsInTheNextRun) {
  world.Enter("HomeLogin");  // a fresh installation
  ASSERT_NO_FATAL_FAILURE(WaitForScene("AttHome"));
  world.store->SetInt("automatic2", 0);  // automatic play takes on the final boss too
  auto has = [this](const char* what) {
    const Json save = Save();
    if (std::string(what) == "hole") {
      for (const Json& item : save["back"])
        if (item.contains("hole")) return true;
      return false;
    }
    for (const auto& [id, count] : save["ba"].items())
      if (std::stoi(id) <= 30 && count.get<int>() > 0) return true;
    return false;
  };
  // Until the runs have dropped items with entries for three slots and a gem or rune, and paid
  // for the enhancement.
  auto slots = [this] {
    std::set<int> kinds;
    const Json save = Save();
    for (const Json& item : save["back"]) kinds.insert(Slot(item));
    return kinds;
  };
  auto enough = [&] {
    return has("stone") && slots().size() >= 3 && Save()["money"].get<int>() >= 500;
  };
  for (int run = 0; run < 40 && !enough(); ++run) {
    ASSERT_NO_FATAL_FAILURE(WinLevelOne());
    KeepOnePerSlot();
  }
  ASSERT_TRUE(enough()) << Save().dump();

  // What level 1 never gives, the store does: the enhancement button comes with the second
  // difficulty, the enhancement's crystals and suit stones drop in later levels.
  Json doc = Save();
  doc["diff"] = 2;
  // The first dropped item is the one fused below; a socketed drop is rare on level 1: without
  // one, the first item of another slot has a socket.
  const int fused = Slot(doc["back"][0]);
  if (!has("hole"))
    for (Json& item : doc["back"])
      if (Slot(item) != fused) {
        item["hole"] = {{"1", ""}};
        break;
      }
  doc["ba"]["301"] = 2;
  doc["ba"]["401"] = 1;
  core::StaticSave::Write(*world.store, doc);
  const Bar bare = Run();

  // No level 1 item is fusable: the merchant's free service makes the first drop so, for its
  // first entry, and it is worn first.
  Home();
  const int ring = 0;
  ASSERT_FALSE(doc["back"][ring].contains("hole")) << doc["back"].dump();
  Tap("Equips/Bottom/Backs/" + std::to_string(ring));
  Tap("Equips/EquDes/Box/Btn/A8");
  Tap("Equips/Hole/Box/Center/0");
  Tap("Equips/Hole/Box/Suit");
  Confirm();
  world.engine->Panels().Close(*world.Find("Equips/Hole"));
  ASSERT_EQ(Save()["back"][ring]["suit"], "");
  Tap("Equips/Bottom/Backs/" + std::to_string(ring));
  Tap("Equips/EquDes/Box/Btn/A1");
  while (WearOne()) {
  }
  const Json worn = Save()["equip"];
  ASSERT_GE(worn.size(), 3u) << worn.dump();
  int socketed = 0;
  for (const auto& [slot, item] : worn.items())
    if (item.contains("hole")) socketed = std::stoi(slot);
  ASSERT_NE(socketed, 0);
  Tap("Equips/Top/" + std::to_string(socketed) + "/Btn");
  Tap("Equips/UpEquip/Box/Btn");  // level 0 to 1 always succeeds
  world.engine->Panels().Close(*world.Find("Equips/UpEquip"));
  Tap("Equips/Top/" + std::to_string(socketed) + "/Eq");
  Tap("Equips/EquDes/Box/Btn/A2");
  Tap("Equips/Back/Box/Backs/0");
  Confirm();
  world.engine->Panels().Close(*world.Find("Equips/EquDes"));
  Tap("Equips/Top/" + std::to_string(fused) + "/Eq");
  Tap("Equips/EquDes/Box/Btn/A3");
  Tap("Equips/Back/Box/Backs/0");
  Confirm();
  world.engine->Panels().Close(*world.Find("Equips/EquDes"));

  Json after = Save();
  EXPECT_EQ(after["equip_lv"][std::to_string(socketed)], 1);
  EXPECT_EQ(after["equip"][std::to_string(fused)]["suit"], "401");
  EXPECT_NE(after["equip"][std::to_string(socketed)]["hole"]["1"], "");
  std::map<std::string, int> listed;
  for (const auto& [slot, item] : after["equip"].items())
    for (const auto& [stat, value] : Listed(std::stoi(slot))) listed[stat] += value;
  const std::string max_life = bare.life.substr(bare.life.find('/') + 1);
  const std::string worn_life = Plus(max_life, listed["生命"]);
  EXPECT_EQ(Run(), (Bar{Plus(bare.att, listed["攻击"]), Plus(bare.def, listed["防御"]),
                        worn_life + "/" + worn_life}));
  EXPECT_GT(listed["攻击"], 0);
  EXPECT_GT(listed["防御"], 0);

  Home();
  for (const auto& [slot, item] : after["equip"].items()) {
    Tap("Equips/Top/" + slot + "/Eq");
    Tap("Equips/EquDes/Box/Btn/A7");
  }
  EXPECT_TRUE(Save()["equip"].empty());
  EXPECT_EQ(Run(), bare);
}

}  // namespace
