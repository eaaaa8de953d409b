#pragma once
#include <cstdint>

namespace battle {

class Attribute;

// The moments of a turn at which skills, buffs and talents act on a stat block, in the order a
// hit or a heal passes them.
enum class Hook : uint8_t {
  kOrdinaryAttack,  // an ordinary attack is about to be dealt: it may change its damage kind
  kHitTaken,        // a hit reaches a unit, before its dodge roll: it may make the hit immune
  kHitLanded,       // a hit of at least 1 got past the dodge, before the shield: it may change it
  kShieldAbsorbed,  // the shield took its part of the hit; `rest` goes on to life
  kHitSettled,      // the hit went through the unit's pipeline, before its death is handled
  kOverheal,        // a heal went past maximum life; `excess` is the part above it
  kShieldGain,      // a shield is being added; `cap` is its ceiling
};

// One hit on `target`, passed along the damage pipeline. `attacker` is the player-side victim's
// attacker (null for enemies and for hits without one); at kOrdinaryAttack it is the one
// striking, whichever side it is on.
struct HitContext {
  Attribute& target;
  Attribute* attacker = nullptr;
  int att_type = 0;
  int damage = 0;  // after defence, resistances, the critical hit and vulnerability
  bool immune = false;
  int rest = 0;  // what the shield left for life (kShieldAbsorbed)
};

// A heal or a shield given to `target`.
struct HealContext {
  Attribute& target;
  int64_t excess = 0;  // kOverheal
  int cap = 0;         // kShieldGain
};

// What the battle calls at each hook; the skills fill it in and the app installs it. With
// nothing installed no skill acts and the pipeline takes its plain path.
class SkillHooks {
 public:
  virtual ~SkillHooks() = default;
  virtual void OnHit(Hook hook, HitContext& hit) = 0;
  virtual void OnHeal(Hook hook, HealContext& heal) = 0;

  static void Hit(Hook hook, HitContext& hit) {
    if (installed) installed->OnHit(hook, hit);
  }
  static void Heal(Hook hook, HealContext& heal) {
    if (installed) installed->OnHeal(hook, heal);
  }

  // Set once by the app before any run starts.
  static SkillHooks* installed;
};

}  // namespace battle
