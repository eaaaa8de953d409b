#pragma once

namespace battle {
class StatGrant;
}

namespace skills {

// Raises the aura of skill `id` at level `lv` that worn equipment gives the grant's unit, on the
// scene's Halo under the unit's aura source: its death withdraws it, and a new scene (a resume)
// raises it again on a Halo that starts at 0. Ids without an equipment aura raise nothing.
void EquipSkillHalo(battle::StatGrant& grant, int id, int lv);

}  // namespace skills
