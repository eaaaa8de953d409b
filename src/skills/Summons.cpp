#include <algorithm>
#include <string>
#include <string_view>

#include "battle/AttRunLv.h"
#include "battle/StaticRun.h"
#include "battle/User.h"
#include "platform/Engine.h"
#include "skills/StaticSkill.h"

namespace skills {

using battle::SkillDef;

namespace {

using battle::User;

// `id` is the summoning skill's id as text and also the node name LiveCompanion searches for, so
// two kinds must not share one.
struct SummonKind {
  const char* id;
  const char* name;
  const char* ico;
};
constexpr SummonKind kSkeleton{"25", "骷髅", "Img/Bg/Enemy/1"};
constexpr SummonKind kDragon{"39", "冰霜巨龙", "Img/Bg/Enemy/1000"};
constexpr SummonKind kWolf{"338", "霜狼", "Img/Bg/Enemy/5"};

// Raises the summon of `kind` with these stats: an existing one takes them and gains a stack
// below `stack_limit`, else its life is refilled; otherwise a new one is made and returned (to
// learn its skills).
User* Raise(const SummonKind& kind, int att, int def, int life, const platform::Json& tal,
            int stack_limit) {
  battle::AttRunLv* run = battle::AttRunLv::Instance;
  if (!run) return nullptr;
  // A summon with 0 life would count as dead to LiveCompanion from the start.
  life = std::max(life, 1);
  if (User* u = StaticSkill::LiveCompanion(kind.id)) {
    u->att = att;
    u->def = def;
    u->max_life = life;
    // With a limit of 3, a summon at 2 goes to 3 and one at 3 is refilled. The refill reads the
    // maximum life, so the new max_life has to be set first.
    if (u->user_num < stack_limit)
      u->user_num += 1;
    else
      u->life = u->GetMaxAttr(1);
    u->RefUser();
    return nullptr;
  }
  platform::Node* holder = run->engine().Scene()->FindOrNull("Users");
  platform::Node* n = holder ? run->engine().Instantiate("Run/User", holder) : nullptr;
  User* u = n ? n->Get<User>() : nullptr;
  if (!u) return nullptr;
  u->CreateUser(kind.id, att, def, life, kind.ico, tal);
  u->user_name = kind.name;
  u->RefUser();
  return u;
}

// Adds in float and cuts the result: 10 and 2.9 give 12. Sums beyond the int range saturate.
int Sum(int base, float add) {
  return StaticSkill::Whole(static_cast<float>(base) + add);
}

void Learn(User* summon, int id, int lv) {
  // Null means that Raise made nothing new. A summon that is not null came from Raise, which needs
  // a run, so the instance exists here.
  if (summon) battle::AttRunLv::Instance->Skills().AddSkill(*summon, id, lv);
}

}  // namespace

User* StaticSkill::LiveCompanion(std::string_view name) {
  battle::AttRunLv* run = battle::AttRunLv::Instance;
  if (!run) return nullptr;
  for (User* u : run->Companions())
    if (u->node()->Name() == name && u->life > 0) return u;
  return nullptr;
}

void StaticSkill::SummonSkeleton(User& caster, const SkillDef& skill, int level) {
  std::optional<int> k47 = TalLevel(caster, 47);
  SummonStats s =
      WraithPublic(Whole(skill.Num(level)), Whole(skill.NumC(level)), Whole(skill.NumE(level)),
                   caster, k47 ? GetTalNumJob(47, *k47).num_c : 0);
  if (std::optional<int> k = TalLevel(caster, 75)) s.tal["dodge"] = GetTalNum(75, *k);
  // The percentages are of the summon's base stats, not of what was added before: base attack 40
  // with num 25 adds 10. Life also gets num_c percent of the caster's maximum life.
  if (std::optional<int> k = TalLevel(caster, 37)) {
    const TalNums j = GetTalNumJob(37, *k);
    s.addatt += j.num * static_cast<float>(s.zhatt) / 100;
    s.adddef += j.num * static_cast<float>(s.zhdef) / 100;
    s.addlife += j.num * static_cast<float>(s.zhlife) / 100 +
                 j.num_c * static_cast<float>(caster.GetMaxAttr(1)) / 100;
  }
  if (std::optional<int> k = TalLevel(caster, 45))
    s.addlife += std::max(1.0f, GetTalNum(45, *k) * static_cast<float>(s.zhlife) / 100);
  // Levels 1 to 4 allow one, 5 to 9 two, 10 to 14 three; feature 8 below adds one more.
  int stack_limit = level / 5 + 1;
  if (HasFea(caster, 8)) {
    const int add = Whole(s.addlife);
    // Adds half of the whole life, so it has to follow the other life bonuses. Base 100 with 21
    // added: 21 + 121 / 2 = 81, which makes 181 in all.
    s.addlife = static_cast<float>(add + (s.zhlife + add) / 2);
    s.tal["reduce"] = 20;
    for (const char* key : {"resistance1", "resistance2", "resistance3", "resistance4"})
      s.tal[key] = s.tal.value(key, 0.0f) + 20;
    stack_limit += 1;
  }
  User* made = Raise(kSkeleton, Sum(s.zhatt, s.addatt), Sum(s.zhdef, s.adddef),
                     Sum(s.zhlife, s.addlife), s.tal, stack_limit);
  if (HasFea(caster, 17)) Learn(made, 523, 1);
}

void StaticSkill::SummonDragon(User& caster, const SkillDef& skill, int level) {
  std::optional<int> k47 = TalLevel(caster, 47);
  const int r = Whole(skill.Num(level));
  SummonStats s =
      WraithPublic(r, r, Whole(skill.NumC(level)), caster, k47 ? GetTalNum(47, *k47) : 0);
  if (std::optional<int> k = TalLevel(caster, 36))
    s.addlife += GetTalNum(36, *k) * static_cast<float>(s.zhlife) / 100;
  // With a limit of 1, a dragon that already counts as one is refilled and gains no stack.
  User* made = Raise(kDragon, Sum(s.zhatt, s.addatt), Sum(s.zhdef, s.adddef),
                     Sum(s.zhlife, s.addlife), s.tal, 1);
  if (HasFea(caster, 9)) {
    Learn(made, 534, 1);
    Learn(made, 535, 5);
  }
  if (HasFea(caster, 17)) Learn(made, 523, 1);
}

void StaticSkill::SummonWolf(User& /*caster*/, const SkillDef& skill, int level) {
  // The value is the wolf's attack and defence, as its card says; life is five times that.
  const int n = Whole(skill.Num(level));
  Raise(kWolf, n, n, battle::StaticRun::Sat(5 * int64_t{n}), platform::Json{{"dodge", 10}}, 2);
}

}  // namespace skills
