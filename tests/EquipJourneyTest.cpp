// A player's way through the equipment screen into a run: items worn, a slot enhanced, a gem set
// and a suit stone fused with the screen's buttons; the battle's top bar then shows what the
// detail panels add up to, and with everything taken off again the bare values exactly.
#include <gtest/gtest.h>

#include <string>

#include "Taps.h"
#include "TestWorld.h"
#include "core/HomeLogin.h"
#include "core/StaticSave.h"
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
  void Tap(const std::string& path) { Press(world, path); }
  void Confirm() { ::Confirm(world); }
  std::string Text(const std::string& path) const { return LabelText(world, path); }
  void Home() {
    world.Enter("AttHome");
    world.Frames(30);
    Tap("Home/Tabs/EquipBtn");
    world.Seconds(0.6);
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
  auto plus = [](const std::string& value, int add) {
    return std::to_string(std::stoi(value) + add);
  };
  const std::string max_life = bare.life.substr(bare.life.find('/') + 1);
  const std::string worn_life = plus(max_life, 15);
  EXPECT_EQ(Run(), (Bar{plus(bare.att, 45 + 4 + 12 + 20), plus(bare.def, 7),
                        worn_life + "/" + worn_life}));

  Home();
  for (const char* slot : {"2", "3", "4"}) {
    Tap(std::string("Equips/Top/") + slot + "/Eq");
    Tap("Equips/EquDes/Box/Btn/A7");
  }
  EXPECT_EQ(core::StaticSave::Read(*world.store).value()["back"].size(), 3u);
  EXPECT_EQ(Run(), bare) << "everything taken off, the slot's level stays with the slot";
}

}  // namespace
