#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "battle/SkillBook.h"
#include "battle/SkillDef.h"
#include "platform/Json.h"
#include "platform/Node.h"

namespace battle {
class Attribute;
class Enemy;
class User;
}  // namespace battle

namespace skills {

class Skill;

// Which code handles a skill id.
enum class SkillFamily {
  kClass,      // the heroes' twenty skills, learned in the skill tree
  kRun,        // 300s: offered between waves, sold in the skill shop
  kItem,       // 500s: enemies' skills and those equipment grants
  kAttribute,  // other ids below 100: attribute passives and the modifiers of the skill tree
  kNone,
};

// The rules every skill shares: the level formula, the id families, the class skill list,
// descriptions and the aim markers. Lookups by id read `book`, by default the current table's.
class StaticSkill {
 public:
  // num + num_lv × level in single precision.
  static float LevelNum(float num, float num_lv, int level);
  // Where a whole number is needed: truncated toward zero (saturated to int).
  static int Whole(float value);

  static SkillFamily Family(int id);
  // The twenty class skills: five per hero for heroes 1, 2, 4, 3, each hero's first the skill
  // it starts with.
  static std::span<const int> GetUserSkill();
  // The five class skills of hero `hero` ("1".."4"), empty for any other.
  static std::span<const int> HeroSkills(int hero);

  // num + num_lv × level of skill `id`; 0 for an unknown id.
  static float GetMaxSkillNum(int id, int level,
                              const battle::SkillBook& book = battle::SkillBook::Current());
  // The same value, read as a talent skill's modifier.
  static float GetTalNum(int id, int level,
                         const battle::SkillBook& book = battle::SkillBook::Current());
  struct TalNums {
    float num = 0;
    float num_c = 0;  // 0 without num_c
    float num_e = 0;  // 0 without num_e
  };
  static TalNums GetTalNumJob(int id, int level,
                              const battle::SkillBook& book = battle::SkillBook::Current());

  // Description text. type 1: `describe` at `level`; type 2: the offer card's `describe2`, with
  // the table's num and num_lv; type 3: the skill tree's current and next level (level 1 alone
  // before it is learned); any other type: "".
  static std::string SkillDes(const battle::SkillDef& skill, int level, int type);
  // A number as the descriptions write it: the shortest text that reads back as the same
  // float, without exponent or trailing zeros (17.5, 20, 0.1).
  static std::string NumText(float value);
  static std::string NumText(double value);

  // ---- Shared effects ----
  // `max_num` percent of stat `atttype` (1 life, 2 energy, 3 attack, 4 defence) of `user`, at
  // least `min_num`.
  static float NumMaxAtt(battle::Attribute& user, float max_num, float min_num, int atttype);
  // The same of `enemy`'s stat, or of the hero's when `enemy` is null (the floor without
  // a hero).
  static float NumMaxAtt(float max_num, float min_num, int atttype, battle::Attribute* enemy);
  // Turns a skill's buff lasts: `durtime` when non-zero, else the row's `time`.
  static int Duration(const battle::SkillDef& skill, int durtime);
  // Refreshes buff `id` of the row `tr` to `ceng` turns, or creates it with value `max_num`.
  static void SkillBuffRun(int id, int ico, int type, platform::Node* tr, float max_num,
                           battle::Attribute* enemy, battle::Attribute* user, int ceng, float num_c,
                           float num_e, int ispre);
  // Adds `ceng` stacks to the enemy's poison or bleeding `buffid`, creating it when absent.
  static void Toxin(int ceng, battle::Enemy& enemy, battle::Attribute* user, int buffid,
                    int buffico);
  // The poison (501) or bleeding (502) a skill of those families adds to the row `tr`:
  // `skillnum` when above 0, else a percent of the casting enemy's attack (`buffenemy`; the
  // hero's when null) with the family's floor. `enemy` carries the buff, `user` is its victim or
  // caster on the player's side. Other skills add nothing.
  static void SkillAddBuff(platform::Node* tr, const battle::SkillDef& skill, int level,
                           battle::Attribute* enemy, battle::Attribute* buffenemy,
                           battle::Attribute* user, int skillnum);
  // A shield of (int)`max_num` points, up to the unit's cap.
  static void HdCeng(battle::Attribute& user, float max_num);
  // Whether casting skill `id` now would change nothing for `user`: a skill that only shields
  // while the shield is at its cap. Automatic play skips such a cast and keeps the energy.
  static bool CastIsIdle(int id, battle::Attribute& user);

  // What a summon is made of: base stats, the caster's share and the extras handed to the new
  // companion (dodge, reduce, resistance1..4, five_life).
  struct SummonStats {
    int zhatt = 0, zhdef = 0, zhlife = 0;
    float addatt = 0, adddef = 0, addlife = 0;
    platform::Json tal = platform::Json::object();
  };
  // Base stats plus `num` percent of the caster's attack, defence and maximum life, with the
  // resistances (talent 38) and regeneration (talent 44) the caster gives its summons.
  static SummonStats WraithPublic(int zhatt, int zhdef, int zhlife, battle::Attribute& user,
                                  float num);
  // The companion named `name` still standing (a dead one waiting for its removal does not
  // count); none outside a run.
  static battle::User* LiveCompanion(std::string_view name);
  // The summoning skills: skeleton (25, stacks), frost dragon (39), frost wolf (338, stacks).
  // A summon with no life left counts as absent and is summoned anew.
  static void SummonSkeleton(battle::User& caster, const battle::SkillDef& skill, int level);
  static void SummonDragon(battle::User& caster, const battle::SkillDef& skill, int level);
  static void SummonWolf(battle::User& caster, const battle::SkillDef& skill, int level);

  // The skill's animation at `dh`, offset by (x, y); nothing for a row without one.
  static void UserAnimRun(platform::Node* dh, const battle::SkillDef& skill, float x, float y);
  // Skills 320 and 531, cast by an enemy (`enemyrun`) on the player's unit `user`, or by
  // `user` on `enemy`. 320 returns the damage dealt, 531 and any other id 0.
  static int AllSkillRun(const battle::SkillDef& skill, int level, int time, battle::Enemy* enemy,
                         battle::Enemy* enemyrun, battle::User& user);

  // The level of talent skill `id` in the unit's run talents, none when it has not learned it.
  static std::optional<int> TalLevel(const battle::Attribute& unit, int id);
  // Whether the unit owns feature `fea`.
  static bool HasFea(const battle::Attribute& unit, int fea);

  // One use of an active skill by a unit of the player's side (the hero, a summon, the
  // mercenary): its values at `level`, who receives its helpful effects, animation and sound,
  // the id's effect, then the hero's display. `enemy` is the target (null for untargeted
  // skills), `trskill` the slot it was cast from (null when it fired from elsewhere).
  static void SkillClickRun(const battle::SkillDef& skill, int level, int type, battle::User& user,
                            int id, battle::Enemy* enemy, Skill* trskill);

  // Shows (type ≠ 2) or hides (type 2) the aim marker of every enemy slot and of the boss.
  static void DesZx(platform::Node& scene, int type);
};

}  // namespace skills
