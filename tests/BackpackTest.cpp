// The equipment screen's operations on a save document: wear, take off, sell, lock, backpack
// room and slot enhancement, each refused without a change when its item is no longer the one
// the tile showed.
#include <gtest/gtest.h>

#include <string>

#include "items/StaticBackpack.h"
#include "platform/Json.h"

namespace {

using items::StaticBackpack;
using platform::Json;

// Templates: 14 a blade (slot 4, sells for 10), 24 another blade (30), 12 a helmet (5).
const Json kEquip = Json::parse(R"({
  "1": {"14": {"type": 4, "money": 10}, "24": {"type": 4, "money": 30}, "12": {"type": 2, "money": 5}},
  "4000": {"5": {"301": 2}, "10": {"301": 4}, "20": {"301": 8}, "25": {"301": 10, "5": 1}, "45": {"301": 18}},
  "20000": {"301": {"name": "魔晶"}, "5": {"name": "湛蓝宝珠"}}
})");

Json Item(int id, int qu, int lock = 0) {
  return {{"id", id}, {"lock", lock}, {"num", 1}, {"qu", qu}, {"extra", Json::object()}};
}

Json Doc(Json back, int back_num = 20) {
  return {{"money", 100},
          {"back", std::move(back)},
          {"back_num", back_num},
          {"equip", Json::object()},
          {"equip_lv", Json::object()},
          {"mer_equip", Json::object()},
          {"ba", Json::object()}};
}

TEST(Backpack, WearSwapsEvenWhenFullAndTakeOffNeedsRoom) {
  const Json a = Item(14, 2), b = Item(24, 3), c = Item(12, 1);
  Json doc = Doc({a, b}, 2);
  ASSERT_TRUE(StaticBackpack::Wear(doc, false, 0, a, kEquip).done);
  EXPECT_EQ(doc["equip"]["4"], a);
  EXPECT_EQ(doc["back"], Json::array({b}));
  // The backpack holds 1 of 2: the swap puts the old blade where the new one was.
  doc["back"].push_back(c);
  ASSERT_TRUE(StaticBackpack::Wear(doc, false, 0, b, kEquip).done);
  EXPECT_EQ(doc["equip"]["4"], b);
  EXPECT_EQ(doc["back"], Json::array({c, a}));
  // Full: taking off is refused and nothing moves.
  const Json before = doc;
  EXPECT_EQ(StaticBackpack::TakeOff(doc, false, 4, b).prompt, "背包已满");
  EXPECT_EQ(doc, before);
  doc["back_num"] = 3;
  ASSERT_TRUE(StaticBackpack::TakeOff(doc, false, 4, b).done);
  EXPECT_FALSE(doc["equip"].contains("4"));
  EXPECT_EQ(doc["back"].back(), b);
  // The mercenary wears from the same backpack into its own slots.
  ASSERT_TRUE(StaticBackpack::Wear(doc, true, 0, c, kEquip).done);
  EXPECT_EQ(doc["mer_equip"]["2"], c);
  EXPECT_FALSE(doc["equip"].contains("2"));
}

TEST(Backpack, AStaleTileChangesNothing) {
  const Json a = Item(14, 2), b = Item(24, 3);
  Json doc = Doc({a, b});
  Json locked = a;
  locked["lock"] = 1;
  ASSERT_EQ(StaticBackpack::Lock(doc, 0, a).item, locked) << "the tile gets the new record";
  const Json before = doc;
  // Each operation given the old copy of item 0, or an index that now holds another item.
  EXPECT_FALSE(StaticBackpack::Lock(doc, 0, a).done);
  EXPECT_FALSE(StaticBackpack::Sell(doc, 0, a, kEquip).done);
  EXPECT_FALSE(StaticBackpack::Wear(doc, false, 0, a, kEquip).done);
  EXPECT_FALSE(StaticBackpack::Sell(doc, 1, a, kEquip).done);
  EXPECT_FALSE(StaticBackpack::Wear(doc, false, 5, b, kEquip).done);
  EXPECT_FALSE(StaticBackpack::TakeOff(doc, false, 4, a).done);
  EXPECT_EQ(doc, before);
  EXPECT_EQ(StaticBackpack::Lock(doc, 0, locked).item, a) << "unlocks again";
}

TEST(Backpack, SalesCreditGoldUpToTheCap) {
  const Json items[] = {Item(14, 1), Item(24, 3, 1), Item(12, 3), Item(24, 4), Item(14, 6, 0)};
  Json doc = Doc(Json::array({items[0], items[1], items[2], items[3], items[4]}));
  ASSERT_TRUE(StaticBackpack::SellBelow(doc, 3, kEquip).done);
  EXPECT_EQ(doc["back"], Json::array({items[1], items[3], items[4]})) << "locked or above 3 stay";
  EXPECT_EQ(doc["money"], 100 + 10 + 5);
  EXPECT_FALSE(StaticBackpack::SellBelow(doc, 3, kEquip).done) << "nothing left to sell";

  doc["money"] = 999999990;
  ASSERT_TRUE(StaticBackpack::Sell(doc, 0, items[1], kEquip).done);
  EXPECT_EQ(doc["money"], 999999999);
  EXPECT_EQ(doc["back"].size(), 2u);
  ASSERT_TRUE(StaticBackpack::SellBelow(doc, 6, kEquip).done);
  EXPECT_EQ(doc["money"], 999999999);
}

TEST(Backpack, RoomPricesAndTheCap) {
  struct Case {
    int back_num;
    int64_t amount;
    bool premium;
  } cases[] = {{20, 500, false},  {22, 500, false},  {23, 1000, false},
               {28, 2000, false}, {31, 3000, false}, {34, 5000, false},
               {35, 100, true},   {38, 200, true},   {74, 1400, true}};
  for (const Case& c : cases) {
    const StaticBackpack::Price p = StaticBackpack::GetBackNum(c.back_num);
    EXPECT_EQ(p.amount, c.amount) << c.back_num;
    EXPECT_EQ(p.premium, c.premium) << c.back_num;
  }
  Json doc = Doc(Json::array(), 34);
  doc["money"] = 4999;
  EXPECT_EQ(StaticBackpack::BuyRoom(doc, true).prompt, "金币不足");
  doc["money"] = 5000;
  ASSERT_TRUE(StaticBackpack::BuyRoom(doc, true).done);
  EXPECT_EQ(doc["money"], 0);
  EXPECT_EQ(doc["back_num"], 35);
  EXPECT_FALSE(StaticBackpack::BuyRoom(doc, true).done) << "premium from 35 on";
  ASSERT_TRUE(StaticBackpack::BuyRoom(doc, false).done) << "the server took the premium";
  doc["back_num"] = 75;
  EXPECT_EQ(StaticBackpack::BuyRoom(doc, false).prompt, "背包升级已达上限")
      << "checked again when the payment comes back";
  EXPECT_EQ(doc["back_num"], 75);
}

TEST(Backpack, EnhancementOddsAndCosts) {
  struct Case {
    int lv, artifact_lv;
    double odds;
    const char* key;
    int64_t money;
  } cases[] = {{0, 0, 100, "5", 500},   {1, 0, 97, "5", 800},    {4, 0, 88, "5", 1700},
               {10, 0, 70, "10", 3500}, {20, 0, 40, "20", 6500}, {29, 0, 22, "25", 9200},
               {0, 3, 100, "5", 500},   {20, 1, 60, "20", 6500}};
  for (const Case& c : cases) {
    Json doc = Doc(Json::array());
    if (c.artifact_lv) doc["holy"]["105"]["lv"] = c.artifact_lv;
    const StaticBackpack::Enhancement e = StaticBackpack::UpEquipJob(c.lv, doc, kEquip);
    EXPECT_DOUBLE_EQ(e.odds, c.odds) << c.lv;
    EXPECT_EQ(e.money, c.money) << c.lv;
    const Json& want = kEquip["4000"].contains(c.key) ? kEquip["4000"][c.key] : Json::object();
    EXPECT_EQ(e.back, want) << c.lv;
  }
}

TEST(Backpack, EnhanceSpendsOnFailureAndRefusesWithoutMaterials) {
  Json doc = Doc(Json::array());
  doc["money"] = 2000;
  doc["ba"]["301"] = 3;
  doc["equip_lv"]["4"] = 4;  // 88 %, 1700 gold and 2 crystals
  EXPECT_EQ(StaticBackpack::Enhance(doc, false, 4, 89, kEquip).prompt, "强化失败");
  EXPECT_EQ(doc["money"], 300);
  EXPECT_EQ(doc["ba"]["301"], 1);
  EXPECT_EQ(doc["equip_lv"]["4"], 4);

  doc["money"] = 2000;
  const Json before = doc;
  EXPECT_EQ(StaticBackpack::Enhance(doc, false, 4, 1, kEquip).prompt, "魔晶不足");
  EXPECT_EQ(doc, before);
  doc["ba"]["301"] = 2;
  EXPECT_EQ(StaticBackpack::Enhance(doc, false, 4, 88, kEquip).prompt, "强化成功");
  EXPECT_EQ(doc["equip_lv"]["4"], 5);
  EXPECT_EQ(doc["ba"]["301"], 0);
  EXPECT_FALSE(doc["mer_equip_lv"].contains("4"));

  EXPECT_EQ(doc["money"], 300);
  EXPECT_EQ(StaticBackpack::Enhance(doc, true, 1, 1, kEquip).prompt, "金币不足");
  doc["equip_lv"]["4"] = 30;
  EXPECT_EQ(StaticBackpack::Enhance(doc, false, 4, 1, kEquip).prompt, "强化等级已到上限");
}

}  // namespace
