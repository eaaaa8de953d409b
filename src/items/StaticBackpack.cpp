#include "items/StaticBackpack.h"

#include <algorithm>
#include <cmath>

#include "core/SaveCaps.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "items/ItemValue.h"
#include "items/StaticEquip.h"

namespace items {

namespace {

using Outcome = StaticBackpack::Outcome;

// What a stale tile is told: the item it shows is no longer where it was.
constexpr const char* kMoved = "该装备已变动";

Outcome Refused(std::string prompt) {
  return {false, std::move(prompt), Json()};
}

Json& Backpack(Json& doc) {
  if (!doc["back"].is_array()) doc["back"] = Json::array();
  return doc["back"];
}

Json& WornOf(Json& doc, bool mer) {
  Json& worn = doc[mer ? "mer_equip" : "equip"];
  if (!worn.is_object()) worn = Json::object();
  return worn;
}

Json& LevelsOf(Json& doc, bool mer) {
  Json& levels = doc[mer ? "mer_equip_lv" : "equip_lv"];
  if (!levels.is_object()) levels = Json::object();
  return levels;
}

// The backpack item at `index` when it is still the one the tile shows.
Json* At(Json& doc, int index, const Json& shown) {
  Json& back = Backpack(doc);
  if (index < 0 || index >= static_cast<int>(back.size()) || back[index] != shown) return nullptr;
  return &back[index];
}

const Json& Template(const Json& item, const Json& equip_table) {
  return Member(Member(equip_table, "1"), KeyOf(Member(item, "id")));
}

}  // namespace

int64_t StaticBackpack::SalePrice(const Json& item, const Json& equip_table) {
  return std::max(0, Whole(Member(Template(item, equip_table), "money")).value_or(0));
}

int64_t StaticBackpack::Gold(const Json& doc) {
  const Json& money = Member(doc, "money");
  if (money.is_number_integer()) return money.get<int64_t>();
  return core::StaticSave::ToInt(money).value_or(0);
}

void StaticBackpack::Credit(Json& doc, int64_t gold) {
  core::Tool::AddMoney(doc, gold);
}

int StaticBackpack::BackNum(const Json& doc) {
  return core::kBackpackCap.Clamp(core::StaticSave::ToInt(Member(doc, "back_num")).value_or(20));
}

Outcome StaticBackpack::Wear(Json& doc, bool mer, int index, const Json& shown,
                             const Json& equip_table) {
  Json* item = At(doc, index, shown);
  if (!item) return Refused(kMoved);
  const int slot = Whole(Member(Template(*item, equip_table), "type")).value_or(0);
  if (slot < 1 || slot > 6) return Refused("该装备无法穿戴");
  Json wearing = std::move(*item);
  Json& back = Backpack(doc);
  back.erase(back.begin() + index);
  Json& worn = WornOf(doc, mer);
  const std::string key = std::to_string(slot);
  // The old item takes the place the new one left: a swap never needs room.
  if (worn.contains(key) && worn[key].is_object()) back.push_back(std::move(worn[key]));
  worn[key] = wearing;
  return {true, "", std::move(wearing)};
}

Outcome StaticBackpack::TakeOff(Json& doc, bool mer, int slot, const Json& shown) {
  Json& worn = WornOf(doc, mer);
  const std::string key = std::to_string(slot);
  if (!worn.contains(key) || worn[key] != shown) return Refused(kMoved);
  Json& back = Backpack(doc);
  if (static_cast<int>(back.size()) >= BackNum(doc)) return Refused("背包已满");
  back.push_back(std::move(worn[key]));
  worn.erase(key);
  return {true, "", back.back()};
}

Outcome StaticBackpack::Sell(Json& doc, int index, const Json& shown, const Json& equip_table) {
  Json* item = At(doc, index, shown);
  if (!item) return Refused(kMoved);
  const int64_t price = SalePrice(*item, equip_table);
  Json& back = Backpack(doc);
  back.erase(back.begin() + index);
  Credit(doc, price);
  return {true, "获得" + std::to_string(price) + "金币", Json()};
}

Outcome StaticBackpack::SellBelow(Json& doc, int threshold, const Json& equip_table) {
  Json kept = Json::array();
  int64_t sum = 0;
  int sold = 0;
  for (Json& item : Backpack(doc)) {
    if (IdOf(Member(item, "lock")) == 1 || IdOf(Member(item, "qu")) > threshold) {
      kept.push_back(std::move(item));
    } else {
      sum += SalePrice(item, equip_table);
      ++sold;
    }
  }
  doc["back"] = std::move(kept);
  if (sold == 0) return Refused("没有可出售的装备");
  Credit(doc, sum);
  return {true, "出售" + std::to_string(sold) + "件装备，获得" + std::to_string(sum) + "金币",
          Json()};
}

Outcome StaticBackpack::Lock(Json& doc, int index, const Json& shown) {
  Json* item = At(doc, index, shown);
  if (!item) return Refused(kMoved);
  (*item)["lock"] = 1 - (IdOf(Member(*item, "lock")) == 1 ? 1 : 0);
  return {true, "", *item};
}

StaticBackpack::Price StaticBackpack::GetBackNum(int back_num) {
  constexpr int64_t kGold[] = {1000, 2000, 3000, 5000};
  const int a = (back_num - 20) / 3;
  if (back_num >= 35) return {100 * int64_t{a} - 400, true};
  if (a >= 1 && a <= 4) return {kGold[a - 1], false};
  return {500, false};
}

Outcome StaticBackpack::BuyRoom(Json& doc, bool pay_gold) {
  const int n = BackNum(doc);
  if (n >= kMaxBackNum) return Refused("背包升级已达上限");
  const Price price = GetBackNum(n);
  if (pay_gold) {
    if (price.premium) return Refused("需要砖石购买");
    if (Gold(doc) < price.amount) return Refused("金币不足");
    doc["money"] = Gold(doc) - price.amount;
  }
  doc["back_num"] = n + 1;
  return {true, "背包空间+1", Json()};
}

StaticBackpack::Enhancement StaticBackpack::UpEquipJob(int lv, const Json& doc,
                                                       const Json& equip_table) {
  Enhancement e;
  double odds = 100 - 3 * std::min(lv, 20) - 2 * std::max(lv - 20, 0);
  // Artifact 105 raises the odds by 20 points per level.
  odds += 20 * IdOf(Member(Member(Member(doc, "holy"), "105"), "lv"));
  e.odds = std::min(100.0, std::round(odds * 10) / 10);
  const int key = lv < 5 ? 5 : std::min(45, lv / 5 * 5);
  e.back = Member(Member(equip_table, "4000"), std::to_string(key));
  if (!e.back.is_object()) e.back = Json::object();
  e.money = 300 * int64_t{lv} + 500;
  return e;
}

Outcome StaticBackpack::Enhance(Json& doc, bool mer, int slot, int roll, const Json& equip_table) {
  const std::string key = std::to_string(slot);
  const int lv = IdOf(Member(LevelsOf(doc, mer), key));
  if (lv >= kMaxSlotLevel) return Refused("强化等级已到上限");
  const Enhancement cost = UpEquipJob(lv, doc, equip_table);
  if (Gold(doc) < cost.money) return Refused("金币不足");
  Json& ba = doc["ba"];
  if (!ba.is_object()) ba = Json::object();
  for (const auto& [id, need] : cost.back.items()) {
    const int have = IdOf(Member(ba, id));
    if (have < IdOf(need)) {
      const Json& name = Member(Member(Member(equip_table, "20000"), id), "name");
      return Refused((name.is_string() ? name.get<std::string>() : id) + "不足");
    }
  }
  doc["money"] = Gold(doc) - cost.money;
  for (const auto& [id, need] : cost.back.items()) ba[id] = IdOf(ba[id]) - IdOf(need);
  if (cost.odds < roll) return {true, "强化失败", Json()};
  LevelsOf(doc, mer)[key] = lv + 1;
  return {true, "强化成功", Json()};
}

}  // namespace items
