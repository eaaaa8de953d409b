// A seeded run of 2 000 random operations on the real equipment screen, tapped as a player
// would: every item is always somewhere or sold, the gold always equals its own ledger of the
// changes the operations make, and every material piece is in the store, in a socket or
// accounted as spent. An operation either happens whole or not at all.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "TestWorld.h"
#include "core/Home.h"
#include "core/HomeLogin.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "items/StaticBackpack.h"
#include "platform/Json.h"

namespace {

using items::StaticBackpack;
using platform::Json;

// Every item carries a `tag` of its own, which the game keeps as part of the record.
Json Items(std::mt19937& rng, int count) {
  const int templates[] = {14, 22, 33, 45, 52, 61, 81, 87, 90, 91, 92, 24};
  Json back = Json::array();
  for (int i = 0; i < count; ++i) {
    Json item = {{"id", templates[rng() % 12]},
                 {"lock", 0},
                 {"num", 1},
                 {"qu", 1 + static_cast<int>(rng() % 6)},
                 {"extra", Json::object()},
                 {"tag", i}};
    if (rng() % 2) item["hole"] = {{"1", ""}, {"2", ""}, {"3", ""}};
    if (rng() % 3 == 0) item["suit"] = "";
    back.push_back(item);
  }
  return back;
}

struct Tally {
  std::map<int, Json> items;  // by tag, wherever they are
  std::set<int> backpack;
  int64_t gold = 0;
  int64_t pieces = 0;  // materials held plus gems and runes in sockets
};

int64_t Socketed(const Json& item) {
  int64_t n = 0;
  if (item.contains("hole"))
    for (const auto& [k, v] : item["hole"].items()) n += v != "";
  return n;
}

Tally Count(const Json& doc) {
  Tally t;
  auto add = [&t](const Json& item, bool in_back) {
    const int tag = item["tag"].get<int>();
    EXPECT_FALSE(t.items.count(tag)) << "item " << tag << " is in two places";
    t.items[tag] = item;
    if (in_back) t.backpack.insert(tag);
    t.pieces += Socketed(item);
  };
  for (const Json& item : doc["back"]) add(item, true);
  for (const char* key : {"equip", "mer_equip"}) {
    const Json worn = doc.value(key, Json::object());
    for (const auto& [slot, item] : worn.items()) add(item, false);
  }
  t.gold = StaticBackpack::Gold(doc);
  const Json ba = doc.value("ba", Json::object());
  for (const auto& [id, n] : ba.items()) t.pieces += n.get<int64_t>();
  return t;
}

class Conservation : public ::testing::Test {
 protected:
  void Tap(const std::string& path) {
    if (platform::Node* n = world.Find(path); n && n->Shown()) world.engine->Tap(n);
    world.Frames(1);
  }
  void Answer() {
    world.Seconds(0.6);
    Tap("TalkSelect/Box/Btn1");
  }
  // Shows backpack place `index` and taps it.
  void TapPlace(int index) {
    core::Home::Instance->BackList(index / 15 + 1);
    world.Frames(1);
    Tap("Equips/Bottom/Backs/" + std::to_string(index));
  }
  void CloseAll() {
    for (int i = 0;
         i < 6 && world.engine->Panels().Top() && world.engine->Panels().Top()->Name() != "Equips";
         ++i)
      world.engine->Panels().Close(*world.engine->Panels().Top());
    world.Frames(1);
  }
  Json Save() const { return *core::StaticSave::Read(*world.store); }
  TestWorld world;
};

TEST_F(Conservation, TwoThousandOperationsLoseAndMakeNothing) {
  std::mt19937 rng(20270102);
  Json doc = core::HomeLogin::InitialDocument();
  doc["back"] = Items(rng, 28);
  doc["back_num"] = 30;
  doc["money"] = 300000;
  doc["diff"] = 2;
  doc["ba"] = {{"1", 30},  {"2", 8},   {"5", 12},  {"6", 30},  {"10", 12},   {"15", 12},
               {"16", 20}, {"17", 20}, {"401", 6}, {"405", 6}, {"301", 200}, {"302", 40}};
  core::StaticSave::Write(*world.store, doc);
  world.Enter("AttHome");
  world.Frames(30);
  Tap("Home/Tabs/EquipBtn");
  world.Seconds(0.6);
  const Json& table = *core::Tool::Instance->equipJob;
  auto price = [&table](const Json& item) {
    return table["1"][std::to_string(item["id"].get<int>())]["money"].get<int64_t>();
  };

  const Tally start = Count(Save());
  int64_t gold_ledger = 0, spent = 0, sold = 0;
  std::map<std::string, int> happened;
  for (int step = 0; step < 2000; ++step) {
    const Json before = Save();
    const Tally t0 = Count(before);
    const int64_t eq_mer = world.store->GetInt("eq_mer");
    const bool mer = eq_mer == 2;
    const char* worn_key = mer ? "mer_equip" : "equip";
    const int back_size = static_cast<int>(before["back"].size());
    const int slot = 1 + static_cast<int>(rng() % 6);
    const int index = back_size ? static_cast<int>(rng() % back_size) : 0;
    const bool on_worn = rng() % 2 && before[worn_key].contains(std::to_string(slot));
    auto open_item = [&] {
      if (on_worn)
        Tap("Equips/Top/" + std::to_string(slot) + "/Eq");
      else
        TapPlace(index);
    };
    const int op = static_cast<int>(rng() % 12);
    static const char* kNames[] = {"wear",   "take off", "sell",  "sell all", "lock", "enhance",
                                   "socket", "fuse",     "reset", "combine",  "room", "switch"};
    int threshold = 0;
    switch (op) {
      case 0:
        TapPlace(index);
        Tap("Equips/EquDes/Box/Btn/A1");
        break;
      case 1:
        Tap("Equips/Top/" + std::to_string(slot) + "/Eq");
        Tap("Equips/EquDes/Box/Btn/A7");
        break;
      case 2:
        TapPlace(index);
        Tap("Equips/EquDes/Box/Btn/A4");
        Answer();
        break;
      case 3:
        for (int i = 0; i < 5; ++i) Tap("Equips/Sell/Lower");
        threshold = 1 + static_cast<int>(rng() % 4 == 0);
        for (int i = 1; i < threshold; ++i) Tap("Equips/Sell/Higher");
        Tap("Equips/Sell/All");
        break;
      case 4:
        TapPlace(index);
        Tap("Equips/EquDes/Box/Btn/A6");
        break;
      case 5:
        Tap("Equips/Top/" + std::to_string(slot) + "/Btn");
        Tap("Equips/UpEquip/Box/Btn");
        break;
      case 6:
      case 7:
        open_item();
        Tap(std::string("Equips/EquDes/Box/Btn/") + (op == 6 ? "A2" : "A3"));
        Tap("Equips/Back/Box/Backs/" + std::to_string(rng() % (op == 6 ? 6 : 2)));
        Answer();
        break;
      case 8:
        open_item();
        Tap("Equips/EquDes/Box/Btn/A5");
        Answer();
        break;
      case 9:
        Tap("Equips/CombineBtn");
        Tap("Equips/Conflate/Box/Backs/" + std::to_string(rng() % 8));
        Tap("Equips/Conflate/Box/Btn");
        break;
      case 10:
        TapPlace(StaticBackpack::BackNum(before));
        Answer();
        break;
      default:
        Tap("Equips/Switch");
        break;
    }
    CloseAll();
    const Json after = Save();
    const Tally t1 = Count(after);
    if (after != before || world.store->GetInt("eq_mer") != eq_mer) ++happened[kNames[op]];

    // Items: none made, none lost; only sales take some, and only the ones they may.
    std::set<int> gone;
    for (const auto& [tag, item] : t0.items)
      if (!t1.items.count(tag)) gone.insert(tag);
    for (const auto& [tag, item] : t1.items) ASSERT_TRUE(t0.items.count(tag)) << "step " << step;
    if (op == 2) {
      ASSERT_LE(gone.size(), 1u) << "step " << step;
    }
    if (op == 3)
      for (int tag : t0.backpack) {
        const Json& item = t0.items.at(tag);
        const bool may = item["lock"] != 1 && item["qu"].get<int>() <= threshold;
        ASSERT_EQ(gone.count(tag) == 1, may) << "step " << step << " item " << tag;
      }
    if (op != 2 && op != 3) {
      ASSERT_TRUE(gone.empty()) << kNames[op] << " step " << step;
    }
    sold += static_cast<int64_t>(gone.size());

    // Gold: what the sale paid, or what enhancing or a place cost, taken whole.
    if (after != before) {
      for (int tag : gone) {
        gold_ledger += price(t0.items.at(tag));
        spent += Socketed(t0.items.at(tag));  // sold with the item
      }
      if (op == 5) {
        const int lv = before["equip_lv"].value(std::to_string(slot), 0);
        const int mlv = before["mer_equip_lv"].value(std::to_string(slot), 0);
        const StaticBackpack::Enhancement cost =
            StaticBackpack::UpEquipJob(mer ? mlv : lv, before, table);
        gold_ledger -= cost.money;
        for (const auto& [id, n] : cost.back.items()) spent += n.get<int64_t>();
      }
      if (op == 10)
        gold_ledger -= StaticBackpack::GetBackNum(StaticBackpack::BackNum(before)).amount;
      if (op == 7) spent += 1;                                // the suit stone
      if (op == 9) spent += 2;                                // three pieces for one
      if (op == 8) spent += 3 + (t0.pieces - t1.pieces - 3);  // the top gems and what was set
    }
    ASSERT_EQ(t1.gold, start.gold + gold_ledger) << kNames[op] << " step " << step;
    ASSERT_EQ(t1.pieces + spent, start.pieces) << kNames[op] << " step " << step;
    ASSERT_EQ(static_cast<int64_t>(t1.items.size()) + sold,
              static_cast<int64_t>(start.items.size()));
  }
  // Each kind of operation took place, or the run proved little.
  for (const char* name : {"wear", "take off", "sell", "lock", "enhance", "socket", "fuse", "reset",
                           "combine", "room", "switch"})
    EXPECT_GT(happened[name], 0) << name << " " << testing::PrintToString(happened);
}

}  // namespace
