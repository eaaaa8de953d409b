#pragma once

namespace battle {
class StatGrant;
struct LearnedSkill;
}  // namespace battle

namespace skills {

// The aura of skill `id` at level `lv` that worn equipment gives the grant's unit. A build raises
// it on the scene's Halo under the unit's aura source (its death withdraws it) and notes it in the
// unit's `tal` as "halo<id>"; a resume raises nothing here, the stored note brings it back.
// Ids without an equipment aura do nothing.
void EquipSkillHalo(battle::StatGrant& grant, int id, int lv);

// A resumed hero's learned entry: an equipment aura noted in its `tal` is raised again on the new
// scene's Halo, which starts at 0. Other entries are not auras and change nothing here.
void ResumeSkillHalo(battle::StatGrant& hero, const battle::LearnedSkill& skill);

}  // namespace skills
