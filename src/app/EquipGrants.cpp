#include "app/EquipGrants.h"

#include "battle/StatGrant.h"
#include "battle/User.h"
#include "items/StaticEquip.h"
#include "platform/Engine.h"
#include "skills/StaticAura.h"

namespace app {

namespace {

using battle::ModifierSource;
using Grant = items::StaticEquip::Grant;

constexpr int kRunGold = 50;  // the entry that gives starting gold for the run

// Starting run gold comes once per run. The hero is built once, at the run's start (a resume
// only records), and resets the mercenary's mark; the mercenary is built again at every
// revival and resume and gives its gold only while the mark is clear.
void RunGold(battle::StatGrant& g, int amount) {
  platform::Store& store = g.unit().engine().store();
  constexpr const char* kMerMark = "mer_equip_gold";
  if (g.moment() == battle::StatGrant::Moment::kResume) return;
  if (g.unit().IsHero()) {
    store.SetInt(kMerMark, 0);
  } else {
    if (store.GetInt(kMerMark) == 1) return;
    store.SetInt(kMerMark, 1);
  }
  store.AddInt("money", amount);
}

void Apply(battle::StatGrant& g, const Grant& grant) {
  battle::User& unit = g.unit();
  const ModifierSource source = g.Source(
      grant.suit ? ModifierSource::Kind::kSuit : ModifierSource::Kind::kItem, grant.source);
  const std::string id = std::to_string(grant.id);
  switch (grant.kind) {
    case 1:
      g.Add(source, grant.a, static_cast<float>(grant.b));
      break;
    case 2:
      unit.CachePassiveSkill(&unit, id, {{"rand", grant.a}, {"lv", grant.b}});
      break;
    case 3:
      unit.CacheActiveSkill(&unit, id, {{"rand", grant.a}, {"lv", grant.b}, {"type", 1}});
      break;
    case 4:
      skills::StaticAura::EquipSkillHalo(g, grant.id, grant.b);
      break;
    case 5:
    case 6:
      g.Add(source, grant.kind == 5 ? 42 : 43, static_cast<float>(grant.b), grant.id);
      break;
    default:
      break;
  }
}

}  // namespace

void GrantEquipment(battle::StatGrant& grant, const platform::Json& account) {
  int gold = 0;
  const int type = grant.unit().IsHero() ? 1 : 2;
  for (const Grant& g : items::StaticEquip::SaveEquipUser(account, type)) {
    if (g.kind == 1 && g.a == kRunGold)
      gold += g.b;
    else
      Apply(grant, g);
  }
  if (gold != 0) RunGold(grant, gold);
}

}  // namespace app
