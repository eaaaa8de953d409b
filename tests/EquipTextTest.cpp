// How an item is described: one entry, one grant, and the detail panel's lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LevelStart.h"
#include "TestWorld.h"
#include "core/Tool.h"
#include "items/StaticEquip.h"
#include "platform/Json.h"
#include "platform/Widgets.h"

namespace {

using items::StaticEquip;
using platform::Json;
using Line = StaticEquip::Line;

const Json kUser =
    Json::parse(R"({"skill": {"339": {"name": "雷霆一击"}, "350": {"name": "守护光环"}},
                                   "user": {"1": {"name": "战士"}}})");

TEST(EquipText, EntryTexts) {
  struct Case {
    int code;
    double value;
    const char* dec;
    const char* want;
  } cases[] = {
      {1, 15, "基础攻击", "+15%基础攻击"},
      {5, 0.8, "基础攻击", "+0.8%致命一击"},  // dec is code 1's only
      {9, 3, "", "+3攻击"},
      {16, 2, "", "击杀敌人额外获得2金币"},
      {36, 2, "", "每5回合恢复能量+2"},
      {50, 120, "", "初始金币额外增加120"},
      {1002, 2.5, "", "强化装备时，强化成功概率2.5%"},
      {2, 5, "", ""},
      {26, 5, "", ""},
      {42, 1, "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StaticEquip::GetTypeText(c.code, c.value, c.dec), c.want) << c.code;
}

TEST(EquipText, GrantTexts) {
  struct Case {
    int kind, a, b;
    const char* id;
    const char* want;
  } cases[] = {
      {1, 13, 4, "", "+4%闪避"},
      {2, 15, 3, "339", "被攻击时15%概率施展3级雷霆一击"},
      {3, 10, 3, "339", "攻击时10%概率施展3级雷霆一击"},
      {4, 0, 2, "350", "拥有（2级光环）守护光环"},
      {5, 0, 1, "339", "+1雷霆一击技能等级"},
      {6, 0, 1, "1", "+1战士所有技能等级"},
      {3, 10, 3, "", "攻击时10%概率施展3级"},  // a missing id counts as 0: no name
      {7, 1, 1, "339", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StaticEquip::EquipDecString(c.kind, c.a, c.b, c.id, kUser), c.want) << c.kind;
}

// A helmet (slot 2) with rune 18 and 19 and the runeword 18_19, or runes 16 and gem 1 without
// one; suit 401 of two levels.
const Json kEquip = Json::parse(R"({
  "1": {"92": {"name": "狂战士战盔", "type": 2, "num": 14, "num_type": 2},
        "64": {"name": "霜寒之刃", "type": 4, "num": 35, "num_type": 1}},
  "2": {"401": {"name": "狂战士套装", "lv": [
        {"num": 2, "type": 1, "add_type": 9, "add_num": 20},
        {"num": 3, "type": 3, "add_type": 10, "add_num": 3, "id": 339}]}},
  "3": {"18_19": {"name": "雷鸣", "type": [2, 6], "describe": [
        {"type": 1, "add_type": 27, "add_num": 15}, {"type": 3, "add_type": 10, "add_num": 3, "id": 339}]}},
  "20000": {"1": {"name": "蓝晶碎粒", "describe": "镶嵌后+5魔力"},
            "16": {"name": "曦之符文", "describe": "镶嵌后攻击+3"},
            "18": {"name": "炎之符文", "describe": "镶嵌后生命+15"},
            "19": {"name": "雷之符文", "describe": "镶嵌后闪电抗性+5%"}}
})");

std::string C(int colour, const std::string& text) {
  return core::Tool::GetColor(colour, text);
}

std::vector<std::string> Texts(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const Line& l : lines) out.push_back(l.text);
  return out;
}

TEST(EquipText, DetailLinesOfAnItemWithSocketsAndASuit) {
  const Json helmet = Json::parse(R"({"id": 92, "qu": 4, "extra": {"1": 50, "10": 2.5},
      "sk": {"339": {"type": 3, "num": 10, "lv": 2}}, "hole": {"1": "18", "2": "19"},
      "suit": 401})");
  const Json worn = Json::parse(R"({"2": {"suit": 401}, "4": {"suit": "401"}})");
  std::optional<StaticEquip::Described> d =
      StaticEquip::DecEquipRun(helmet, 2, worn, kEquip, kUser);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->name, C(4, "狂战士战盔(头盔)"));
  // Base 14 + 7 = 21, level 2 adds max(4, 2).
  const std::vector<std::string> want{
      "(主属性)基础防御:21" + C(8, "(+4)"),
      C(7, "+50%基础防御"),
      C(7, "+2.5防御"),
      C(5, "攻击时10%概率施展2级雷霆一击"),
      C(6, "炎之符文雷之符文(雷鸣)"),
      C(6, "普攻附带15%闪电伤害(符文之语)"),
      C(6, "攻击时10%概率施展3级雷霆一击(符文之语)"),
      C(9, "2孔"),
      C(8, "狂战士套装"),
      C(8, "(2件)+20攻击"),
      C(10, "(3件)攻击时10%概率施展3级雷霆一击"),
  };
  EXPECT_EQ(Texts(d->lines), want);
  EXPECT_EQ(d->lines[3], (Line{want[3], 339, 2})) << "the item's skill offers its description";
  EXPECT_EQ(d->lines[10].skill_lv, 3);
}

TEST(EquipText, SocketsOutsideTheRunewordsSlotsListOneByOneAndGemsAreNoRunes) {
  // The same runes in a blade (slot 4): no runeword in the description.
  const Json blade = Json::parse(R"({"id": 64, "qu": 1, "extra": {},
      "hole": {"1": "18", "2": "19", "3": ""}, "suit": ""})");
  const Json gem = Json::parse(R"({"id": 64, "qu": 1, "extra": {}, "hole": {"1": 1, "2": "16"}})");
  struct Case {
    Json item;
    std::vector<std::string> want;
  } cases[] = {
      {blade,
       {"(主属性)基础攻击:35", C(6, "炎之符文雷之符文"), C(9, "镶嵌后生命+15(孔)"),
        C(9, "镶嵌后闪电抗性+5%(孔)"), C(9, "3孔"), C(8, "可融合")}},
      {gem,
       {"(主属性)基础攻击:35", C(6, "曦之符文"), C(9, "镶嵌后+5魔力(孔)"), C(9, "镶嵌后攻击+3(孔)"),
        C(9, "2孔")}},
  };
  for (const Case& c : cases) {
    std::optional<StaticEquip::Described> d =
        StaticEquip::DecEquipRun(c.item, 0, Json::object(), kEquip, kUser);
    ASSERT_TRUE(d);
    EXPECT_EQ(Texts(d->lines), c.want) << c.item.dump();
  }
  EXPECT_FALSE(StaticEquip::DecEquipRun(Json{{"id", 5}}, 0, Json::object(), kEquip, kUser));
}

// The run's loot list describes what it holds: a material, an artifact fragment, an item.
TEST(EquipText, RunLootTilesShowTheirTexts) {
  TestWorld w;
  StartLevel(w);
  const Json& equip = *core::Tool::Instance->equipJob;
  Json over = Json::array();
  over.push_back({{"type", 1}, {"id", 301}, {"num", 3}});
  over.push_back({{"type", 2}, {"equip", {{"id", 90}, {"qu", 4}, {"extra", Json::object()}}}});
  over.push_back({{"type", 3}, {"id", 1}, {"num", 2}});
  w.store->SetString("over_equip", over.dump());
  w.Find("GameOver")->SetShown(true);
  auto tap = [&w](const std::string& path) {
    ASSERT_TRUE(w.engine->Tap(w.Find(path))) << path;
    w.Frames(2);
  };
  auto text = [&w](const std::string& path) {
    return w.Find(path)->GetInChildren<platform::Label>()->text();
  };
  tap("GameOver/EquipsBtn");
  tap("GameOver/Equips/Bottom/Backs/0");
  EXPECT_EQ(text("GameOver/Equips/EqText/Text"),
            equip["20000"]["301"]["name"].get<std::string>() + "\r\n" +
                equip["20000"]["301"]["describe"].get<std::string>());
  tap("GameOver/Equips/Bottom/Backs/2");
  std::string gives;
  for (const auto& [code, value] : equip["3000"]["1"]["spe"].items())
    gives += (gives.empty() ? "" : ",") + StaticEquip::GetTypeText(std::stoi(code), value, "");
  EXPECT_EQ(text("GameOver/Equips/EqText/Text"), "<color=#C58C72>" +
                                                     equip["3000"]["1"]["name"].get<std::string>() +
                                                     "碎片</color>\r\n" + gives);
  tap("GameOver/Equips/Bottom/Backs/1");
  EXPECT_FALSE(w.Find("GameOver/Equips/EqText")->Shown());
  EXPECT_EQ(text("GameOver/Equips/EquDes/Box/Name"), C(4, "狂战士之刃(主手)"));
  EXPECT_EQ(text("GameOver/Equips/EquDes/Box/Center/0/Text"), "(主属性)基础攻击:45");
}

}  // namespace
