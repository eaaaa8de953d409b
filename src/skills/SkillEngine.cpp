#include "skills/SkillEngine.h"

#include "skills/EffectRegistry.h"

namespace skills {

namespace {

template <class Effect, class Context>
void Dispatch(battle::Hook hook, Context& context) {
  for (const EffectRow& row : EffectRegistry::Rows()) {
    if (row.hook != hook) continue;
    if (const Effect* effect = std::get_if<Effect>(&row.effect)) (*effect)(row, context);
  }
}

}  // namespace

void SkillEngine::OnHit(battle::Hook hook, battle::HitContext& hit) {
  Dispatch<HitEffect>(hook, hit);
}

void SkillEngine::OnHeal(battle::Hook hook, battle::HealContext& heal) {
  Dispatch<HealEffect>(hook, heal);
}

SkillEngine& SkillEngine::Instance() {
  static SkillEngine engine;
  return engine;
}

}  // namespace skills
