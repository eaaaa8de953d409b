#pragma once
#include <cstdint>
#include <string_view>

#include "platform/Json.h"

namespace battle {

class Attribute;
class Buff;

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
  kPlayerTurn,      // the player's turn on an enemy ended (after the attack and the buff ticks)
  kEnemyAttack,     // an enemy's ordinary attack, before its first hit: it may change the hits
  kEnemyTurn,       // an enemy attacked or used its skill, before the next enemy acts
  kOnAttack,        // one on-attack effect of the player's side fired on the enemy struck
  kRevive,          // the hero fell to 0 life and the run's revives did not save it
  kDeath,           // a unit died: a player-side unit at 0 life may be kept alive; an enemy's
                    // death acts on the others
  kBuffStart,       // a buff was created: its start effect, recorded under the buff's source
  kBuffMarkers,     // the markers a buff keeps on its units are set (`on`) or taken off
  kBuffTick,        // a turn or a consumption passes for a buff, before its layers go down
  kBuffEnd,         // a buff ended, after its stat changes and markers were taken back
};

// How a buff id counts its layers: stacks gain layers on a repeat, timed buffs count turns.
enum class BuffLayers : uint8_t {
  kNone,       // no layers: the buff ends as soon as it is made
  kStack,      // trunc(num) layers, added on a repeat
  kStackTime,  // the turns are added on a repeat
  kTimed,      // set to the turns, reset on a repeat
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

// One buff at its moment. `num` and `num_c` are the numbers it was made with (kBuffStart).
struct BuffContext {
  Buff& buff;
  float num = 0, num_c = 0;
  bool on = true;  // kBuffMarkers
};

// One unit at a moment outside the damage pipeline.
struct UnitContext {
  Attribute& unit;
  // kPlayerTurn: the hero; kEnemyAttack, kEnemyTurn: the unit attacked; kOnAttack: the enemy
  // struck.
  Attribute* other = nullptr;
  std::string_view id{};  // kOnAttack: the effect's id; kDeath of an enemy: one skill it shows
  const platform::Json* record = nullptr;  // kOnAttack: its entry
  int hits = 1;                            // kEnemyAttack: how many hits
  int hit = 0;                             // kEnemyAttack: each hit's damage
  bool kept = false;  // kRevive, kDeath: kept alive; kOnAttack: no further effect fires
};

// What the battle calls at each hook; the skills fill it in and the app installs it. With
// nothing installed no skill acts and the pipeline takes its plain path.
class SkillHooks {
 public:
  virtual ~SkillHooks() = default;
  virtual void OnHit(Hook hook, HitContext& hit) = 0;
  virtual void OnHeal(Hook hook, HealContext& heal) = 0;
  virtual void OnBuff(Hook hook, BuffContext& buff) = 0;
  virtual void OnUnit(Hook hook, UnitContext& unit) = 0;
  virtual BuffLayers LayersOf(int buff_id) const = 0;

  static void Hit(Hook hook, HitContext& hit) {
    if (installed) installed->OnHit(hook, hit);
  }
  static void Heal(Hook hook, HealContext& heal) {
    if (installed) installed->OnHeal(hook, heal);
  }

  static void Unit(Hook hook, UnitContext& unit) {
    if (installed) installed->OnUnit(hook, unit);
  }
  static void BuffMoment(Hook hook, BuffContext& buff) {
    if (installed) installed->OnBuff(hook, buff);
  }
  static BuffLayers Layers(int buff_id) {
    return installed ? installed->LayersOf(buff_id) : BuffLayers::kNone;
  }

  // Set once by the app before any run starts.
  static SkillHooks* installed;
};

}  // namespace battle
