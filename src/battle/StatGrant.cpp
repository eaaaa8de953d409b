#include "battle/StatGrant.h"

#include "battle/User.h"

namespace battle {

ModifierSource StatGrant::Source(ModifierSource::Kind kind, int id) const {
  return {kind, unit_.UnitNumber(), id};
}

void StatGrant::Add(const ModifierSource& source, int code, float amount, int id) {
  if (moment_ == Moment::kBuild)
    unit_.AddModifier(source, code, amount, id);
  else
    unit_.RecordModifier(source, code, amount, id);
}

}  // namespace battle
