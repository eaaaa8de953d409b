#include "battle/SkillDef.h"

#include <algorithm>
#include <charconv>

#include "battle/Attribute.h"
#include "battle/TableValue.h"

namespace battle {

using platform::Json;

namespace {

const Json* Member(const Json& row, const char* key) {
  auto it = row.find(key);
  return it != row.end() && !it->is_null() ? &*it : nullptr;
}

// A number, or its decimal text; `fallback` for anything else.
double Real(const Json* v, double fallback) {
  if (!v) return fallback;
  if (v->is_number()) return v->get<double>();
  if (v->is_string()) {
    const std::string& text = v->get_ref<const std::string&>();
    double out = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec == std::errc() && end == text.data() + text.size()) return out;
  }
  return fallback;
}

int Int(const Json* v, int fallback) {
  return v ? TableInt(*v, fallback) : fallback;
}

// The table's numbers become single precision before the level formula, as in every effect.
float AtLevel(double num, double num_lv, int level) {
  return Attribute::LevelValue(static_cast<float>(num), static_cast<float>(num_lv), level);
}

std::string Text(const Json* v) {
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

}  // namespace

SkillDef SkillDef::FromRow(int id, const Json& row) {
  SkillDef d;
  d.id = id;
  if (!row.is_object()) return d;
  auto at = [&](const char* key) { return Member(row, key); };
  d.name = Text(at("name"));
  d.type = Int(at("type"), 0);
  d.ico = Int(at("ico"), 0);
  d.num = Real(at("num"), 0);
  d.num_lv = Real(at("num_lv"), 0);
  d.has_num_c = at("num_c") != nullptr;
  d.has_num_lv_c = at("num_lv_c") != nullptr;
  d.num_c = Real(at("num_c"), 0);
  d.num_lv_c = Real(at("num_lv_c"), 0);
  d.has_num_e = at("num_e") != nullptr;
  d.has_num_lv_e = at("num_lv_e") != nullptr;
  d.num_e = Real(at("num_e"), 0);
  d.num_lv_e = Real(at("num_lv_e"), 0);
  d.time = Int(at("time"), 0);
  d.cooling_time = std::max(0, Int(at("cooling_time"), 0));
  d.enemy_cooling_time = std::max(0, Int(at("enemy_cooling_time"), 0));
  d.neng = std::max(0, Int(at("neng"), 0));
  d.spe = Int(at("spe"), 0);
  if (const Json* life = at("life"); life && (life->is_number() || life->is_string()))
    d.life = static_cast<float>(Real(life, 0));
  d.all = at("all") != nullptr;
  d.anim = Text(at("anim"));
  d.x = static_cast<float>(Real(at("x"), 0));
  d.y = static_cast<float>(Real(at("y"), 0));
  d.audio = Int(at("audio"), 1);
  d.max_lv = Int(at("max_lv"), 0);
  d.lv = Int(at("lv"), 0);
  d.money = Int(at("money"), 0);
  d.lv_money = Int(at("lv_money"), 0);
  d.describe = Text(at("describe"));
  d.describe2 = Text(at("describe2"));
  d.user = Int(at("user"), 0);
  return d;
}

float SkillDef::Num(int level) const {
  return AtLevel(num, num_lv, level);
}

float SkillDef::NumC(int level) const {
  return has_num_lv_c ? AtLevel(num_c, num_lv_c, level) : 0.0f;
}

float SkillDef::NumE(int level) const {
  return has_num_lv_e ? AtLevel(num_e, num_lv_e, level) : 0.0f;
}

std::optional<float> SkillDef::ShownNumC(int level) const {
  if (!has_num_c) return std::nullopt;
  return AtLevel(num_c, num_lv_c, level);
}

std::optional<float> SkillDef::ShownNumE(int level) const {
  if (!has_num_e) return std::nullopt;
  return AtLevel(num_e, num_lv_e, level);
}

}  // namespace battle
