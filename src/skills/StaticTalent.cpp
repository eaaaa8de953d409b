#include "skills/StaticTalent.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string>

#include "battle/SkillDef.h"
#include "battle/StatGrant.h"
#include "battle/User.h"
#include "skills/StaticAura.h"
#include "skills/StaticSkill.h"

namespace skills {

using battle::ModifierSource;
using battle::StatGrant;
using platform::Json;

namespace {

// An on-attack effect a talent grants: its entry, with the talent's value under `value_key`.
struct OnAttack {
  const char* value_key = nullptr;
  int rand = 0;  // the chance, when not the value
  const char* anim = nullptr;
};

// The stat codes a talent skill's value goes to, or the on-attack effect it grants. Talents
// without a row only note their level: the active skills and the effect rows read it.
struct TalentRow {
  int id;
  std::initializer_list<int> codes;
  OnAttack on_attack{};
};
const TalentRow kTalents[] = {
    {5, {32}},
    {8, {5}},
    {13, {6, 35}},
    {16, {28}},
    {18, {33}},
    {23, {13}},
    {24, {31}},
    {49, {31}},
    {58, {31}},
    {30, {30}},
    {51, {37}},
    {65, {14}},
    {60, {}, {"num", 100}},
    {66, {}, {"rand", 0, "Anim/Buff/14"}},
};

// A feature's fixed stats and whether it is noted in `tal`.
struct FeatureRow {
  int id;
  std::initializer_list<std::pair<int, float>> stats;
  bool noted = true;
};
const FeatureRow kFeatures[] = {
    {5, {{33, 10}, {7, 10}}, false},
    {6, {{14, 35}}},
};

void GrantOnAttack(battle::User& unit, int id, const OnAttack& on, float v) {
  Json entry = {{"type", 2}};
  entry["rand"] = on.rand;
  entry[on.value_key] = v;
  if (on.anim) entry["anim"] = on.anim;
  unit.CacheActiveSkill(&unit, std::to_string(id), entry);
}

}  // namespace

void StaticTalent::AddTalSkill(StatGrant& grant, const battle::SkillDef& row, int lv) {
  battle::User& unit = grant.unit();
  const bool build = grant.moment() == StatGrant::Moment::kBuild;
  if (build) {
    unit.tal[std::to_string(row.id)] = lv;
    unit.Persist("tal");
  }
  StaticAura::Raise(unit, ModifierSource::Kind::kAura, row.id, lv);
  const auto* it = std::ranges::find(kTalents, row.id, &TalentRow::id);
  if (it == std::end(kTalents)) return;
  const float v =
      StaticSkill::LevelNum(static_cast<float>(row.num), static_cast<float>(row.num_lv), lv);
  const ModifierSource source = grant.Source(ModifierSource::Kind::kLearned, row.id);
  for (int code : it->codes) grant.Add(source, code, v);
  // The granted entry lives in the hero's store and comes back with it.
  if (build && it->on_attack.value_key) GrantOnAttack(unit, row.id, it->on_attack, v);
}

void StaticTalent::AddFeatures(StatGrant& grant, std::span<const int> features) {
  battle::User& unit = grant.unit();
  const bool build = grant.moment() == StatGrant::Moment::kBuild;
  bool noted = false;
  for (int n : features) {
    const auto* it = std::ranges::find(kFeatures, n, &FeatureRow::id);
    const bool row = it != std::end(kFeatures);
    if (row) {
      const ModifierSource source = grant.Source(ModifierSource::Kind::kFeature, n);
      for (const auto& [code, amount] : it->stats) grant.Add(source, code, amount);
    }
    // A resume finds the keys in the stored `tal`, spent ones (fea15's revive) already gone.
    if (build && (!row || it->noted)) {
      unit.tal["fea" + std::to_string(n)] = 1;
      noted = true;
    }
  }
  if (noted) unit.Persist("tal");
}

}  // namespace skills
