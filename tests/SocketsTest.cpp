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

// The merchant's service: what it refuses, with the save left as it was.
TEST(SocketService, RefusesWhatItCannotDo) {
  const Json table =
      Json::parse(R"({"1": {"22": {"type": 2}, "45": {"type": 1}, "91": {"type": 3}}})");
  const Json helmet = Json::parse(R"({"id": 22, "extra": {"15": 20, "9": 3}})");
  Json socketed = helmet, fusable = helmet, shoes = helmet, ring = helmet;
  socketed["hole"] = {{"1", "6"}};
  fusable["suit"] = "";
  shoes["id"] = 45;
  ring["id"] = 91;
  using S = StaticSockets::Service;
  struct Case {
    Json item;
    S service;
    std::string entry, refusal;
  } cases[] = {
      {helmet, S::kSockets, "15", ""},
      {helmet, S::kSockets, "", "请选择需要替换的属性"},
      {helmet, S::kSockets, "4", "请选择需要替换的属性"},  // not one of its entries
      {socketed, S::kSockets, "", ""},                     // rolled again, nothing given up
      {shoes, S::kSockets, "15", "嵌孔只有头盔 主手 副手 胸甲可以"},
      {ring, S::kSockets, "15", "嵌孔只有头盔 主手 副手 胸甲可以"},
      {ring, S::kSuit, "15", ""},
      {helmet, S::kSuit, "", "请选择需要替换的属性"},
      {fusable, S::kSuit, "15", "该装备已经有融合了"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item.dump() + " " + c.entry);
    Json doc = {{"back", {c.item}}};
    const Json before = doc;
    EXPECT_EQ(StaticSockets::ServiceRefusal(doc, 0, c.item, c.service, c.entry, table), c.refusal);
    const StaticSockets::Outcome o =
        StaticSockets::Replace(doc, 0, c.item, c.service, c.entry, 0, table);
    EXPECT_EQ(o.done, c.refusal.empty());
    if (!o.done) {
      EXPECT_EQ(doc, before);
    }
  }
  Json doc = {{"back", {helmet}}};
  EXPECT_EQ(StaticSockets::ServiceRefusal(doc, 0, ring, S::kSuit, "15", table), "该装备已变动")
      << "the place no longer holds the item the player chose";
  EXPECT_EQ(StaticSockets::ServiceRefusal(doc, 1, helmet, S::kSuit, "15", table), "该装备已变动");
}

TEST(SocketService, TheFirstIsFreeAndANewSetReplacesTheOld) {
  const Json table = Json::parse(R"({"1": {"22": {"type": 2}}})");
  const Json helmet = Json::parse(R"({"id": 22, "extra": {"15": 20, "9": 3}})");
  using S = StaticSockets::Service;
  for (const auto& [roll, count] :
       {std::pair{0, 4}, std::pair{15, 4}, std::pair{16, 3}, std::pair{40, 3}, std::pair{41, 2},
        std::pair{70, 2}, std::pair{71, 1}, std::pair{99, 1}})
    EXPECT_EQ(StaticSockets::SocketCount(roll), count) << roll;

  Json doc = {{"back", {helmet}}};
  EXPECT_TRUE(StaticSockets::ServiceFree(doc));
  StaticSockets::Outcome o = StaticSockets::Replace(doc, 0, helmet, S::kSockets, "15", 20, table);
  ASSERT_TRUE(o.done) << o.prompt;
  EXPECT_EQ(o.item, Json::parse(R"({"id": 22, "extra": {"9": 3},
                                    "hole": {"1": "", "2": "", "3": ""}})"));
  EXPECT_EQ(doc["back"][0], o.item);
  EXPECT_FALSE(StaticSockets::ServiceFree(doc)) << "the free use is gone";

  // Again on the socketed item: no entry goes, the pieces set are lost, fewer sockets may come.
  Json set = o.item;
  set["hole"]["1"] = "16";
  doc["back"][0] = set;
  o = StaticSockets::Replace(doc, 0, set, S::kSockets, "9", 99, table);
  ASSERT_TRUE(o.done) << o.prompt;
  EXPECT_EQ(o.item, Json::parse(R"({"id": 22, "extra": {"9": 3}, "hole": {"1": ""}})"));

  o = StaticSockets::Replace(doc, 0, o.item, S::kSuit, "9", 0, table);
  ASSERT_TRUE(o.done) << o.prompt;
  EXPECT_EQ(o.item, Json::parse(R"({"id": 22, "extra": {}, "hole": {"1": ""}, "suit": ""})"));
}

}  // namespace
