#include "skills/SkillEngine.h"

#include "skills/BuffTable.h"
#include "skills/EffectRegistry.h"

namespace skills {

namespace {

template <class Effect, class Context>
void Dispatch(battle::Hook hook, Context& context) {
  for (const EffectRow& row : EffectRegistry::At(hook))
    if (const Effect* effect = std::get_if<Effect>(&row.effect)) (*effect)(row, context);
}

}  // namespace

void SkillEngine::OnHit(battle::Hook hook, battle::HitContext& hit) {
  Dispatch<HitEffect>(hook, hit);
}

void SkillEngine::OnHeal(battle::Hook hook, battle::HealContext& heal) {
  Dispatch<HealEffect>(hook, heal);
}

void SkillEngine::OnUnit(battle::Hook hook, battle::UnitContext& unit) {
  Dispatch<UnitEffect>(hook, unit);
}

void SkillEngine::OnBuff(battle::Hook hook, battle::BuffContext& buff) {
  BuffTable::Act(hook, buff);
}

battle::BuffLayers SkillEngine::LayersOf(int buff_id) const {
  return BuffTable::Layers(buff_id);
}

SkillEngine& SkillEngine::Instance() {
  static SkillEngine engine;
  return engine;
}

}  // namespace skills
