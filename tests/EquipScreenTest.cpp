// The equipment screen played through its buttons on the real home scene: the detail panel,
// wear and take off, lock, sell one and sell all, backpack room for gold, slot enhancement and
// the hero/mercenary switch; every change is in the store at once.
#include <gtest/gtest.h>

#include <string>

#include "Taps.h"
#include "TestWorld.h"
#include "battle/SkillBook.h"
#include "core/HomeLogin.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "platform/Json.h"
#include "platform/Widgets.h"
#include "skills/StaticSkill.h"

namespace {

using platform::Json;

Json Item(int id, int qu, const Json& extra = Json::object()) {
  return {{"id", id}, {"lock", 0}, {"num", 1}, {"qu", qu}, {"extra", extra}};
}

class EquipScreenPlay : public ::testing::Test {
 protected:
  void Open(const Json& edit) {
    Json doc = core::HomeLogin::InitialDocument();
    doc.update(edit);
    core::StaticSave::Write(*world.store, doc);
    world.Enter("AttHome");
    world.Frames(30);
    Tap("Home/Tabs/EquipBtn");
    world.Seconds(0.6);
  }
  void Tap(const std::string& path) { Press(world, path); }
  void Confirm() { ::Confirm(world); }
  Json Save() const { return *core::StaticSave::Read(*world.store); }
  std::string Text(const std::string& path) const { return LabelText(world, path); }
  bool Shown(const std::string& path) const {
    platform::Node* n = world.Find(path);
    return n && n->Shown();
  }
  TestWorld world;
};

constexpr const char* kDetail = "Equips/EquDes/Box/";

TEST_F(EquipScreenPlay, WearTakeOffAndLockThroughTheDetailPanel) {
  // A short sword (slot 4, base 6) and a leather cap (slot 2).
  const Json sword = Item(14, 3, {{"1", 50}, {"9", 2}}), cap = Item(12, 1);
  Open({{"back", {sword, cap}}, {"money", 0}});
  Tap("Equips/Bottom/Backs/0");
  ASSERT_TRUE(Shown("Equips/EquDes"));
  EXPECT_NE(Text(std::string(kDetail) + "Name").find("短剑(主手)"), std::string::npos);
  EXPECT_EQ(Text(std::string(kDetail) + "Center/0/Text"), "(主属性)基础攻击:9");
  EXPECT_TRUE(Shown(std::string(kDetail) + "Btn/A1"));
  EXPECT_FALSE(Shown(std::string(kDetail) + "Btn/A7"));

  // Locking twice from the same open panel: the second tap acts on the record as stored.
  Tap(std::string(kDetail) + "Btn/A6");
  EXPECT_EQ(Save()["back"][0]["lock"], 1);
  EXPECT_EQ(Text(std::string(kDetail) + "Btn/A6"), "解锁");
  Tap(std::string(kDetail) + "Btn/A6");
  EXPECT_EQ(Save()["back"][0]["lock"], 0);

  Tap(std::string(kDetail) + "Btn/A1");
  EXPECT_FALSE(Shown("Equips/EquDes"));
  EXPECT_EQ(Save()["equip"]["4"], sword);
  EXPECT_EQ(Save()["back"], Json::array({cap}));

  Tap("Equips/Top/4/Eq");
  EXPECT_TRUE(Shown(std::string(kDetail) + "Btn/A7"));
  EXPECT_FALSE(Shown(std::string(kDetail) + "Btn/A1"));
  Tap(std::string(kDetail) + "Btn/A7");
  EXPECT_FALSE(Save()["equip"].contains("4"));
  EXPECT_EQ(Save()["back"], Json::array({cap, sword}));

  // The switch shows the mercenary's slots; what it wears goes to its own record.
  Tap("Equips/Switch");
  EXPECT_EQ(world.store->GetInt("eq_mer"), 2);
  Tap("Equips/Bottom/Backs/1");
  Tap(std::string(kDetail) + "Btn/A1");
  EXPECT_EQ(Save()["mer_equip"]["4"], sword);
  EXPECT_FALSE(Save()["equip"].contains("4"));
}

TEST_F(EquipScreenPlay, SalesAndRoomPayGoldAndAskFirst) {
  Json back = Json::array({Item(14, 1), Item(12, 2), Item(12, 4)});
  Open({{"back", back}, {"money", 600}});
  const Json& table = *core::Tool::Instance->equipJob;
  const int64_t sword_price = table["1"]["14"]["money"], cap_price = table["1"]["12"]["money"];

  Tap("Equips/Bottom/Backs/0");
  Tap(std::string(kDetail) + "Btn/A4");
  EXPECT_EQ(Save()["back"].size(), 3u) << "nothing before the answer";
  Confirm();
  EXPECT_EQ(Save()["money"], 600 + sword_price);
  EXPECT_EQ(Save()["back"].size(), 2u);

  Tap("Equips/Sell/Higher");  // sell quality 2 and below
  EXPECT_NE(Text("Equips/Sell/Lv").find("优秀"), std::string::npos);
  Tap("Equips/Sell/All");
  EXPECT_EQ(Save()["back"], Json::array({Item(12, 4)}));
  const int64_t gold = 600 + sword_price + cap_price;
  EXPECT_EQ(Save()["money"], gold);

  // Place 20 is the first not bought: 500 gold, asked first.
  Tap("Equips/Nums/Next");
  Tap("Equips/Bottom/Backs/20");
  Confirm();
  EXPECT_EQ(Save()["back_num"], 21);
  EXPECT_EQ(Save()["money"], gold - 500);
}

TEST_F(EquipScreenPlay, EnhancingASlotSpendsAndRaisesIt) {
  Open({{"diff", 2}, {"money", 1500}, {"ba", {{"301", 3}}}, {"equip", {{"4", Item(14, 1)}}}});
  Tap("Equips/Top/4/Btn");
  ASSERT_TRUE(Shown("Equips/UpEquip"));
  EXPECT_EQ(Text("Equips/UpEquip/Box/Text"), "当前等级：0级  已强化：0%\r\n强化成功率：100%");
  EXPECT_EQ(Text("Equips/UpEquip/Box/Money/Num"), "500");
  EXPECT_EQ(Text("Equips/UpEquip/Box/Backs/0/Text"), "3/2\r\n魔晶");
  Tap("Equips/UpEquip/Box/Btn");  // level 0 always succeeds
  EXPECT_EQ(Save()["equip_lv"]["4"], 1);
  EXPECT_EQ(Save()["money"], 1000);
  EXPECT_EQ(Save()["ba"]["301"], 1);
  EXPECT_EQ(Text("Equips/UpEquip/Box/Backs/0/Text"), "1/2\r\n魔晶");
  EXPECT_EQ(Text("Equips/Top/4/Eq/LvNum"), "1");
  Tap("Equips/UpEquip/Box/Btn");
  EXPECT_EQ(Text("Prompt/Text"), "魔晶不足");
  EXPECT_EQ(Save()["money"], 1000) << "a refusal spends nothing";
}

TEST_F(EquipScreenPlay, SocketFuseResetAndCombineThroughThePanels) {
  Json helmet = Item(22, 2);
  helmet["hole"] = {{"1", ""}, {"2", ""}};
  helmet["suit"] = "";
  Open({{"equip", {{"2", helmet}}},
        {"ba", {{"6", 4}, {"16", 1}, {"405", 1}, {"5", 1}, {"10", 1}, {"15", 1}}}});
  Tap("Equips/Top/2/Eq");
  Tap(std::string(kDetail) + "Btn/A2");  // gems and runes in key order: 6, 16, 5, 10, 15
  ASSERT_TRUE(Shown("Equips/Back"));
  Tap("Equips/Back/Box/Backs/0");  // gem 6, asked first
  Confirm();
  EXPECT_EQ(Save()["equip"]["2"]["hole"]["1"], "6");
  Tap(std::string(kDetail) + "Btn/A2");
  Tap("Equips/Back/Box/Backs/1");  // rune 16 goes into the second socket
  Confirm();
  EXPECT_EQ(Save()["equip"]["2"]["hole"], (Json{{"1", "6"}, {"2", "16"}}));
  EXPECT_EQ(Save()["ba"]["6"], 3);
  EXPECT_EQ(Save()["ba"]["16"], 0);

  Tap(std::string(kDetail) + "Btn/A3");  // suit stones
  Tap("Equips/Back/Box/Backs/0");
  Confirm();
  EXPECT_EQ(Save()["equip"]["2"]["suit"], "405");

  Tap(std::string(kDetail) + "Btn/A5");
  Confirm();
  EXPECT_EQ(Save()["equip"]["2"]["hole"], (Json{{"1", ""}, {"2", ""}}));
  EXPECT_EQ(Save()["ba"]["5"], 0);
  EXPECT_EQ(Save()["ba"]["15"], 0);

  world.engine->Panels().Close(*world.Find("Equips/EquDes"));
  Tap("Equips/CombineBtn");
  Tap("Equips/Conflate/Box/Backs/0");  // gem 6, three of four
  EXPECT_TRUE(Shown("Equips/Conflate/Box/Right"));
  Tap("Equips/Conflate/Box/Btn");
  EXPECT_EQ(Save()["ba"]["6"], 0);
  EXPECT_EQ(Save()["ba"]["7"], 1);
}

// A line that casts a skill offers its description at the line's level; the other lines do not.
TEST_F(EquipScreenPlay, ASkillLineDescribesItsSkillAtItsLevel) {
  Json sword = Item(14, 4, {{"9", 2}});
  sword["sk"] = {{"339", {{"type", 3}, {"num", 10}, {"lv", 3}}}};
  Open({{"back", {sword}}});
  Tap("Equips/Bottom/Backs/0");
  const std::string lines = std::string(kDetail) + "Center/";
  ASSERT_NE(Text(lines + "2/Text").find("攻击时10%概率施展3级雷霆一击"), std::string::npos)
      << Text(lines + "2/Text");
  EXPECT_FALSE(Shown(lines + "0/Des"));
  EXPECT_FALSE(Shown(lines + "1/Des"));
  ASSERT_TRUE(Shown(lines + "2/Des"));

  Tap(lines + "2/Des");
  ASSERT_TRUE(Shown("Equips/SkillDes"));
  EXPECT_EQ(Text("Equips/SkillDes/Box/Name"), "雷霆一击");
  EXPECT_EQ(Text("Equips/SkillDes/Box/Lv"), "等级：3");
  const battle::SkillDef* skill = battle::SkillBook::Current().Find(339);
  ASSERT_NE(skill, nullptr);
  EXPECT_EQ(Text("Equips/SkillDes/Box/Des"), skills::StaticSkill::SkillDes(*skill, 3, 1));
  EXPECT_NE(Text("Equips/SkillDes/Box/Des"), skills::StaticSkill::SkillDes(*skill, 1, 1))
      << "the line's level, not the first";

  EXPECT_TRUE(world.engine->Panels().Back());
  world.Seconds(0.6);
  EXPECT_FALSE(Shown("Equips/SkillDes"));
  EXPECT_TRUE(Shown("Equips/EquDes")) << "back to the item it was opened from";
}

}  // namespace
