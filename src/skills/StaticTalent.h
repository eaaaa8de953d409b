#pragma once
#include <span>

namespace battle {
class StatGrant;
struct SkillDef;
}  // namespace battle

namespace skills {

// Talent skills (attribute passives, type 4) and features: what a unit holds for the whole run,
// noted in its `tal` so that the active skills and the effect rows read them.
class StaticTalent {
 public:
  // Learns talent skill `row` at level `lv`: at a build its level goes into `tal` (stored for the
  // hero), its stats go through the grant under the unit's learned source, an on-attack effect is
  // granted; at either moment its aura is raised. So a resume, which hands the same entry over
  // with a recording grant, raises the aura again and applies nothing twice.
  static void AddTalSkill(battle::StatGrant& grant, const battle::SkillDef& row, int lv);
  // Switches on the unit's features in order: their stats through the grant under the unit's
  // feature source, and at a build the key "fea<n>" (feature 5 leaves none).
  static void AddFeatures(battle::StatGrant& grant, std::span<const int> features);
};

}  // namespace skills
