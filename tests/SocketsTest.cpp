// Setting gems and runes, fusing suit stones, resetting sockets and combining, on a save
// document.
#include <gtest/gtest.h>

#include "items/StaticSockets.h"
#include "platform/Json.h"

namespace {

using items::StaticSockets;
using platform::Json;
using Where = StaticSockets::Where;

const Json kEquip = Json::parse(R"({"20000": {
  "1": {"name": "a1", "type": 1}, "2": {"name": "a2", "type": 1}, "4": {"type": 1},
  "5": {"name": "蓝顶", "type": 1}, "6": {"type": 1}, "9": {"type": 1}, "10": {"name": "红顶", "type": 1},
  "15": {"name": "绿顶", "type": 1}, "16": {"type": 1}, "29": {"type": 1}, "30": {"type": 1},
  "401": {"name": "套装石", "type": 2}, "301": {"type": 4}}})");

Json Doc(const Json& item, const Json& ba) {
  return {{"back", {item}}, {"equip", {{"2", item}}}, {"ba", ba}};
}

const Json kHelmet =
    Json::parse(R"({"id": 92, "extra": {}, "hole": {"1": "", "2": ""}, "suit": ""})");

TEST(Sockets, PiecesFillTheFirstEmptySocketAndAFullItemKeepsThePiece) {
  for (const Where where : {Where{1, 0, false}, Where{2, 2, false}}) {
    Json doc = Doc(kHelmet, {{"16", 1}, {"1", 2}});
    Json item = kHelmet;
    for (const auto& [material, socket] : {std::pair{16, "1"}, std::pair{1, "2"}}) {
      const StaticSockets::Outcome o = StaticSockets::Fusion(doc, where, item, material, 2, kEquip);
      ASSERT_TRUE(o.done) << o.prompt;
      EXPECT_EQ(o.item["hole"][socket], std::to_string(material));
      item = o.item;  // the tile shows the new record: the second piece never lands in "1"
    }
    EXPECT_EQ(item["hole"], (Json{{"1", "16"}, {"2", "1"}}));
    EXPECT_EQ(doc["ba"], (Json{{"16", 0}, {"1", 1}}));
    const Json before = doc;
    EXPECT_EQ(StaticSockets::Fusion(doc, where, item, 1, 2, kEquip).prompt, "可镶嵌位置已满");
    EXPECT_EQ(StaticSockets::Fusion(doc, where, kHelmet, 1, 2, kEquip).prompt, "该装备已变动")
        << "a stale copy writes nothing back";
    EXPECT_EQ(doc, before);
  }
}

TEST(Sockets, SuitStonesFuseIntoSuitCapableItemsOnly) {
  Json doc = Doc(kHelmet, {{"401", 1}, {"16", 1}});
  struct Case {
    Json item;
    int material, use;
    const char* prompt;
  } refused[] = {
      {kHelmet, 16, 1, "该材料无法用于此装备"},  // a rune is no suit stone
      {kHelmet, 401, 2, "该材料无法用于此装备"},
      {Json{{"id", 92}, {"extra", Json::object()}}, 401, 1, "该装备已变动"},
  };
  for (const Case& c : refused) {
    const Json before = doc;
    EXPECT_EQ(StaticSockets::Fusion(doc, {1, 0}, c.item, c.material, c.use, kEquip).prompt,
              c.prompt);
    EXPECT_EQ(doc, before);
  }
  const StaticSockets::Outcome o = StaticSockets::Fusion(doc, {1, 0}, kHelmet, 401, 1, kEquip);
  ASSERT_TRUE(o.done);
  EXPECT_EQ(doc["back"][0]["suit"], "401");
  EXPECT_EQ(doc["ba"]["401"], 0);
  EXPECT_EQ(StaticSockets::Fusion(doc, {1, 0}, o.item, 401, 1, kEquip).prompt, "材料不足");
}

TEST(Sockets, ResetNamesTheFirstMissingTopGemAndEmptiesEverySocket) {
  Json item = kHelmet;
  item["hole"] = {{"1", "16"}, {"2", "1"}};
  struct Case {
    Json ba;
    const char* prompt;
  } cases[] = {{{{"10", 1}}, "蓝顶不足"},
               {{{"5", 1}}, "红顶不足"},  // 15 is missing too: red is checked first
               {{{"5", 1}, {"10", 1}}, "绿顶不足"}};
  for (const Case& c : cases) {
    Json doc = Doc(item, c.ba);
    EXPECT_EQ(StaticSockets::ResetSockets(doc, {1, 0}, item, kEquip).prompt, c.prompt);
    EXPECT_EQ(doc["ba"], c.ba);
  }
  Json doc = Doc(item, {{"5", 1}, {"10", 2}, {"15", 1}});
  ASSERT_TRUE(StaticSockets::ResetSockets(doc, {2, 2}, item, kEquip).done);
  EXPECT_EQ(doc["equip"]["2"]["hole"], (Json{{"1", ""}, {"2", ""}}));
  EXPECT_EQ(doc["back"][0], item) << "the worn copy was reset, not the backpack one";
  EXPECT_EQ(doc["ba"], (Json{{"5", 0}, {"10", 1}, {"15", 0}}));
}

TEST(Sockets, CombiningTakesThreeForOneOfTheNextGrade) {
  struct Case {
    int material, have;
    const char* prompt;
    int left, next;
  } cases[] = {
      {1, 2, "材料不足", 2, 0},
      {1, 3, "合成成功", 0, 1},
      {4, 7, "合成成功", 4, 1},
      {29, 3, "合成成功", 0, 1},
      {5, 9, "该物品已到最高等级", 9, 0},
      {10, 9, "该物品已到最高等级", 9, 0},
      {15, 9, "该物品已到最高等级", 9, 0},
      {30, 9, "该物品已到最高等级", 9, 0},
      {301, 9, "该物品无法合成", 9, 0},
  };
  for (const Case& c : cases) {
    Json doc = {{"ba", {{std::to_string(c.material), c.have}}}};
    EXPECT_EQ(StaticSockets::Combine(doc, c.material, kEquip).prompt, c.prompt) << c.material;
    EXPECT_EQ(doc["ba"][std::to_string(c.material)], c.left) << c.material;
    EXPECT_EQ(doc["ba"].value(std::to_string(c.material + 1), 0), c.next) << c.material;
  }
}

}  // namespace
