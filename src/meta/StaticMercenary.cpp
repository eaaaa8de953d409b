#include "meta/StaticMercenary.h"

#include <algorithm>
#include <cmath>

#include "core/SaveCaps.h"
#include "core/StaticGrowth.h"
#include "core/StaticSave.h"
#include "core/Tool.h"

namespace meta {

using core::StaticSave;

namespace {

constexpr int kAboveBestHero = 5;

int IntOf(const Json& obj, const char* key, int fallback) {
  if (!obj.is_object() || !obj.contains(key)) return fallback;
  return StaticSave::ToInt(obj[key]).value_or(fallback);
}

Json* MutableRecord(Json& save, const std::string& id) {
  return StaticMercenary::Record(save, id) ? &save["mer"][id] : nullptr;
}

}  // namespace

const Json* StaticMercenary::Record(const Json& save, const std::string& id) {
  if (!save.is_object() || !save.contains("mer") || !save["mer"].is_object()) return nullptr;
  auto it = save["mer"].find(id);
  return it != save["mer"].end() && it->is_object() ? &*it : nullptr;
}

int StaticMercenary::Level(const Json* record) {
  return record ? core::kUnitLevelCap.Clamp(IntOf(*record, "lv", 1)) : 1;
}

int StaticMercenary::Exp(const Json* record) {
  return record ? std::max(IntOf(*record, "exp", 0), 0) : 0;
}

int64_t StaticMercenary::Stat(const Json& row, const char* stat, int lv) {
  const double v = core::StaticGrowth::StatAt(row, stat, lv);
  return std::isfinite(v) ? static_cast<int64_t>(v) : 0;
}

int64_t StaticMercenary::LevelPrice(const Json* record) {
  const int64_t missing = int64_t{core::Tool::UpExp(Level(record))} - Exp(record);
  return std::max<int64_t>(missing * 10, 0);
}

int StaticMercenary::SkillLevel(const Json* record, const std::string& skill) {
  if (!record || !record->contains("sk") || !(*record)["sk"].is_object()) return 0;
  return std::max(IntOf((*record)["sk"], skill.c_str(), 0), 0);
}

std::optional<int> StaticMercenary::OpeningLevel(const Json& row, const std::string& skill) {
  const Json skills = row.value("skill", Json::object());
  if (!skills.is_object()) return std::nullopt;
  for (auto it = skills.begin(); it != skills.end(); ++it) {
    const Json& v = it.value();
    const std::string id = v.is_string() ? v.get<std::string>() : v.dump();
    if (id == skill) return StaticSave::ToInt(Json(it.key()));
  }
  return std::nullopt;
}

int StaticMercenary::BestHeroLevel(const Json& save) {
  int best = 1;
  const Json heroes = save.value("user", Json::object());
  if (!heroes.is_object()) return best;
  for (const auto& [id, hero] : heroes.items())
    best = std::max(best, core::kUnitLevelCap.Clamp(IntOf(hero, "lv", 1)));
  return best;
}

int64_t StaticMercenary::Gold(const Json& save) {
  const Json money = save.value("money", Json(0));
  if (money.is_number_integer()) return money.get<int64_t>();
  return StaticSave::ToInt(money).value_or(0);
}

StaticMercenary::Outcome StaticMercenary::Choose(Json& save, const std::string& id) {
  if (!Record(save, id)) return {false, "佣兵需解锁后才能选择"};
  save["def_mer"] = id;
  return {true, ""};
}

StaticMercenary::Outcome StaticMercenary::SetLocation(Json& save, const std::string& value) {
  const std::optional<int> loc = StaticSave::ToInt(Json(value));
  if (loc != 2 && loc != 3) return {};
  save["mer_loc"] = *loc;
  return {true, "设置成功"};
}

StaticMercenary::Outcome StaticMercenary::BuyLevel(Json& save, const std::string& id) {
  Json* record = MutableRecord(save, id);
  if (!record) return {false, "角色解锁后可升级"};
  const int lv = Level(record);
  if (lv >= core::kUnitLevelCap.high) return {false, "等级已到上限"};
  if (lv >= BestHeroLevel(save) + kAboveBestHero)
    return {false, "佣兵等级最大不能超过你角色等级5级"};
  const int64_t price = LevelPrice(record);
  if (Gold(save) < price) return {false, "金币不足"};
  (*record)["lv"] = lv + 1;
  (*record)["exp"] = 0;
  core::Tool::AddMoney(save, -price);
  return {true, ""};
}

StaticMercenary::Outcome StaticMercenary::RaiseSkill(Json& save, const Json& row,
                                                     const Json& skill_row, const std::string& id,
                                                     const std::string& skill) {
  Json* record = MutableRecord(save, id);
  if (!record) return {false, "佣兵需解锁后才能学习技能"};
  const std::optional<int> opens = OpeningLevel(row, skill);
  if (!opens || !skill_row.is_object()) return {false, "该佣兵无法学习这个技能"};
  if (Level(record) < *opens) return {false, std::to_string(*opens) + "级解锁"};
  const int k = SkillLevel(record, skill);
  if (k >= std::max(IntOf(skill_row, "max_lv", 1), 1)) return {false, "技能等级已到上限"};
  if (Gold(save) < SkillPrice(k)) return {false, "金币不足"};
  if (!record->contains("sk") || !(*record)["sk"].is_object()) (*record)["sk"] = Json::object();
  (*record)["sk"][skill] = k + 1;
  core::Tool::AddMoney(save, -SkillPrice(k));
  return {true, ""};
}

StaticMercenary::Outcome StaticMercenary::SwitchLowest(Json& save, const Json& skill_row,
                                                       const std::string& id,
                                                       const std::string& skill) {
  if (!Record(save, id)) return {false, "佣兵需解锁后才能设置"};
  if (!skill_row.is_object() || !skill_row.contains("all")) return {};
  if (!save.contains("mer_sk_def") || !save["mer_sk_def"].is_object())
    save["mer_sk_def"] = Json::object();
  Json& switched = save["mer_sk_def"];
  if (switched.contains(skill))
    switched.erase(skill);
  else
    switched[skill] = 1;
  return {true, ""};
}

std::string StaticMercenary::LocationText(const Json& save) {
  const std::optional<int> loc = StaticSave::ToInt(save.value("mer_loc", Json()));
  return loc == 2 ? "当前设置：前卫" : "当前设置：后卫";
}

}  // namespace meta
