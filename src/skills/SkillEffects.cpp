#include <array>
#include <string>

#include "battle/AttRunLv.h"
#include "battle/Buff.h"
#include "battle/Enemy.h"
#include "battle/TableValue.h"
#include "battle/User.h"
#include "skills/StaticSkill.h"

namespace skills {

using battle::SkillDef;

namespace {

// Ties a skill to the lasting-damage buff it feeds. Several skills share one buff id, so their
// amounts gather on the same buff.
struct DotFamily {
  int skill, buff, ico, floor_per_level;  // floor_per_level 0: the floor is level + 1
};
constexpr DotFamily kDots[] = {
    {305, 501, 150, 10}, {501, 501, 150, 0}, {521, 501, 150, 0}, {522, 501, 150, 0},
    {533, 501, 150, 0},  {336, 502, 21, 10}, {502, 502, 21, 0},  {524, 502, 21, 0},
};

battle::Attribute* RunHero() {
  battle::AttRunLv* run = battle::AttRunLv::Instance;
  return run ? run->Hero() : nullptr;
}

// The 64-bit base keeps the product from overflowing before the division; Sat then brings it back
// to int.
int Percent(int64_t base, int percent) {
  return battle::StaticRun::Sat(base * percent / 100);
}

}  // namespace

// A percent of the unit's stat with a lower bound: stat 200 at 10 percent with a floor of 25 gives
// 25.
float StaticSkill::NumMaxAtt(battle::Attribute& user, float max_num, float min_num, int atttype) {
  const float v = static_cast<float>(user.GetMaxAttr(atttype)) * max_num / 100;
  return v < min_num ? min_num : v;
}

float StaticSkill::NumMaxAtt(float max_num, float min_num, int atttype, battle::Attribute* enemy) {
  // Without a unit the running battle's hero is measured; without a hero the result is just the
  // floor.
  battle::Attribute* source = enemy ? enemy : RunHero();
  if (!source) return min_num;
  return NumMaxAtt(*source, max_num, min_num, atttype);
}

// 0 means the caller has no duration of its own and wants the skill's.
int StaticSkill::Duration(const SkillDef& skill, int durtime) {
  return durtime != 0 ? durtime : skill.time;
}

void StaticSkill::SkillBuffRun(int id, int ico, int type, platform::Node* tr, float max_num,
                               battle::Attribute* enemy, battle::Attribute* user, int ceng,
                               float num_c, float num_e, int ispre) {
  // An existing buff only has its turns set again; the values passed in are ignored, so a stronger
  // recast does not raise it.
  if (battle::Buff* b = battle::Buff::Find(tr, id)) {
    b->CengFull(ceng);
    return;
  }
  battle::Buff::BuffAdd(id, ico, type, tr, enemy, user, ceng, max_num, num_c, num_e, ispre);
}

// The amount is a number of stacks. A running buff has them added; a new one receives them as its
// value, with 0 in the place of the turns.
void StaticSkill::Toxin(int ceng, battle::Enemy& enemy, battle::Attribute* user, int buffid,
                        int buffico) {
  platform::Node* row = enemy.DeBuffRow();
  if (battle::Buff* b = battle::Buff::Find(row, buffid)) {
    b->AddCeng(ceng, 1);
    return;
  }
  battle::Buff::BuffAdd(buffid, buffico, 2, row, &enemy, user, 0, static_cast<float>(ceng), 0, 0,
                        1);
}

void StaticSkill::SkillAddBuff(platform::Node* tr, const SkillDef& skill, int level,
                               battle::Attribute* enemy, battle::Attribute* buffenemy,
                               battle::Attribute* user, int skillnum) {
  const DotFamily* family = nullptr;
  for (const DotFamily& f : kDots)
    if (f.skill == skill.id) family = &f;
  if (!family || !tr) return;
  // A positive skillnum is used as given; otherwise the amount is a percent of attack.
  int amount = skillnum;
  if (amount <= 0) {
    // Without this test NumMaxAtt would quietly return the floor and a buff would appear with no
    // unit behind it.
    if (!buffenemy && !RunHero()) return;
    // At level 3 skill 305 has a floor of 30, skill 501 one of 4.
    const float floor = static_cast<float>(
        family->floor_per_level > 0 ? level * family->floor_per_level : level + 1);
    amount = Whole(NumMaxAtt(skill.Num(level), floor, 3, buffenemy));
  }
  if (battle::Buff* b = battle::Buff::Find(tr, family->buff)) {
    b->AddCeng(amount, 1);
    return;
  }
  battle::Buff::BuffAdd(family->buff, family->ico, 2, tr, enemy, user, 0,
                        static_cast<float>(amount), 0, 0, 0);
}

void StaticSkill::HdCeng(battle::Attribute& user, float max_num) {
  user.ShieldHandle(Whole(max_num), 2);
}

StaticSkill::SummonStats StaticSkill::WraithPublic(int zhatt, int zhdef, int zhlife,
                                                   battle::Attribute& user, float num) {
  SummonStats s;
  s.zhatt = zhatt;
  s.zhdef = zhdef;
  s.zhlife = zhlife;
  // Adds num percent of the owner's attack, defence and maximum life: 20 percent of attack 300
  // adds 60. At 0 or below the added parts keep their defaults.
  if (num > 0) {
    s.addatt += static_cast<float>(user.GetMaxAttr(3)) * num / 100;
    s.adddef += static_cast<float>(user.GetMaxAttr(4)) * num / 100;
    s.addlife += static_cast<float>(user.GetMaxAttr(1)) * num / 100;
  }
  // One talent sets all four resistances to the same strength.
  if (std::optional<int> k = TalLevel(user, 38))
    for (const char* key : {"resistance1", "resistance2", "resistance3", "resistance4"})
      s.tal[key] = GetTalNum(38, *k);
  if (std::optional<int> k = TalLevel(user, 44)) s.tal["five_life"] = GetTalNum(44, *k);
  return s;
}

void StaticSkill::UserAnimRun(platform::Node* dh, const SkillDef& skill, float x, float y) {
  battle::AttRunLv* run = battle::AttRunLv::Instance;
  if (run && !skill.anim.empty()) run->PlayAnim(skill.anim, dh, x, y);
}

// A non-null enemyrun means that enemy strikes the user; otherwise the user strikes enemy. Only
// skill 320 reports its damage; 531 returns 0 either way.
int StaticSkill::AllSkillRun(const SkillDef& skill, int level, int time, battle::Enemy* enemy,
                             battle::Enemy* enemyrun, battle::User& user) {
  const float a = skill.Num(level);
  if (skill.id != 320 && skill.id != 531) return 0;
  if (enemyrun) {
    const int att = enemyrun->GetMaxAttr(3);
    platform::Node* row = user.BuffRow();
    if (skill.id == 531) {
      // For 531 the value is a multiple of attack, for 320 a percent: attack 50 deals 75 with 1.5
      // here and with 150 there. A second hit of half the attack follows here.
      user.OrdinaryInjury(Whole(a * static_cast<float>(att)), 8, *enemyrun);
      user.OrdinaryInjury(att / 2, 4, *enemyrun);
      battle::Buff::BuffAdd(531, skill.ico, 2, row, nullptr, &user, time, 0, 0, 0, 0);
      return 0;
    }
    const int dealt = user.OrdinaryInjury(Percent(att, Whole(a)), 8, *enemyrun);
    SkillBuffRun(320, skill.ico, 2, row, 0, nullptr, &user, time, 0, 0, 0);
    return dealt;
  }
  if (!enemy) return 0;
  const int att = user.GetMaxAttr(3);
  platform::Node* row = enemy->DeBuffRow();
  if (skill.id == 531) {
    enemy->OrdinaryInjury(Whole(a * static_cast<float>(att)), 8, &user, 0);
    enemy->OrdinaryInjury(att / 2, 4, &user, 0);
    SkillBuffRun(531, skill.ico, 2, row, 0, enemy, &user, time, 0, 0, 1);
    return 0;
  }
  // The hit returns damage and death together; only the damage is passed on.
  const int dealt = enemy->OrdinaryInjury(Percent(att, Whole(a)), 8, &user, 0).first;
  SkillBuffRun(320, skill.ico, 2, row, 0, enemy, &user, time, 0, 0, 1);
  return dealt;
}

std::optional<int> StaticSkill::TalLevel(const battle::Attribute& unit, int id) {
  const std::string key = std::to_string(id);
  // The stored level is read only once HasTal has confirmed the key.
  if (!unit.HasTal(key)) return std::nullopt;
  return battle::TableInt(unit.tal[key]);
}

// Features sit among the talents under a prefixed key, so feature 6 is looked up as "fea6".
bool StaticSkill::HasFea(const battle::Attribute& unit, int fea) {
  return unit.HasTal("fea" + std::to_string(fea));
}

}  // namespace skills
