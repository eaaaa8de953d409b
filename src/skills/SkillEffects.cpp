#include "battle/AttRunLv.h"
#include "battle/Buff.h"
#include "battle/User.h"
#include "skills/StaticSkill.h"

namespace skills {

namespace {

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

}  // namespace

float StaticSkill::NumMaxAtt(battle::Attribute& user, float max_num, float min_num, int atttype) {
  const float v = static_cast<float>(user.GetMaxAttr(atttype)) * max_num / 100;
  return v < min_num ? min_num : v;
}

void StaticSkill::SkillAddBuff(platform::Node* tr, const SkillDef& skill, int level,
                               battle::Attribute* enemy, battle::Attribute* buffenemy,
                               battle::Attribute* user, int skillnum) {
  const DotFamily* family = nullptr;
  for (const DotFamily& f : kDots)
    if (f.skill == skill.id) family = &f;
  if (!family || !tr) return;
  int amount = skillnum;
  if (amount <= 0) {
    battle::Attribute* source = buffenemy ? buffenemy : RunHero();
    if (!source) return;
    const float floor = static_cast<float>(
        family->floor_per_level > 0 ? level * family->floor_per_level : level + 1);
    amount = Whole(NumMaxAtt(
        *source, LevelNum(static_cast<float>(skill.num), static_cast<float>(skill.num_lv), level),
        floor, 3));
  }
  if (battle::Buff* b = battle::Buff::Find(tr, family->buff)) {
    b->AddCeng(amount, 1);
    return;
  }
  battle::Buff::BuffAdd(family->buff, family->ico, 2, tr, enemy, user, 0,
                        static_cast<float>(amount), 0, 0, 0);
}

}  // namespace skills
