#pragma once
#include <functional>
#include <span>
#include <string>

#include "battle/StatGrant.h"
#include "platform/Json.h"

namespace platform {
class Node;
}

namespace battle {

class Enemy;
class User;
struct SkillDef;

// One account talent of the save document at its level.
struct TalentLevel {
  int id = 0;
  int lv = 0;
  bool operator==(const TalentLevel&) const = default;
};

// One entry of the resumed hero's `tal`: a skill it learned, at its level; `aura` for an aura of
// worn equipment (the key "halo<id>").
struct LearnedSkill {
  std::string id;
  int lv = 0;
  bool aura = false;
  bool operator==(const LearnedSkill&) const = default;
};

// What the layers above the battle do to its units at fixed moments: items give worn equipment,
// meta and items the account talents and features, skills the auras and talent skills of a
// resumed hero and the enemies' skills. The app fills the entries before a run starts; an empty
// entry is "nothing happened", so the battle runs alone.
struct UnitHooks {
  // Build (run start, every new mercenary) and the hero's resume. Stats go through the grant:
  // at a resume it only records what the store already brought back, so a filler is the same
  // code at both moments and never applies a change twice.
  std::function<void(StatGrant& unit, const platform::Json& account)> equipment;  // save document
  std::function<void(StatGrant& unit, std::span<const TalentLevel> talents)> talents;
  std::function<void(StatGrant& unit, std::span<const int> features)> features;
  // The hero's resume only, once per learned skill: the build's skills start through
  // RunSkills::AddSkill instead. Records the unit's stats through the
  // grant; the scene's Halo starts at 0, so a talent aura is raised on it again.
  std::function<void(StatGrant& hero, const LearnedSkill& skill)> learned;
  // An enemy's skill `skill` at level `lv` as the enemy is set up; `icon` is its buff-row icon
  // (null without a scene).
  std::function<void(Enemy& enemy, const SkillDef& skill, int lv, platform::Node* icon)>
      enemy_skill_start;
  // An enemy's turn on `target`: true when it used a ready skill, else it attacks.
  std::function<bool(Enemy& enemy, User& target)> enemy_skill_run;

  // The account's grants to `unit` in that order: its equipment and talents from `account`, its
  // features from `features` (the unit's list of feature numbers).
  static void GrantAccount(User& unit, const platform::Json& account,
                           const platform::Json& features, StatGrant::Moment moment);
  static void Learned(StatGrant& hero, const LearnedSkill& skill);
  static void EnemySkillStart(Enemy& enemy, const SkillDef& skill, int lv, platform::Node* icon);
  static bool EnemySkillRun(Enemy& enemy, User& target);

  static UnitHooks installed;
};

}  // namespace battle
