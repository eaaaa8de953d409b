#pragma once
#include <cstdint>

#include "battle/Modifier.h"

namespace battle {

class User;

// What a giver above the battle (worn equipment, account talents, features, learned skills) does
// to one unit of the player's side. Every stat change goes through Add, under the giver's source.
// On the unit's build Add applies the change and records it; on the hero's resume its stats
// already came back from the store with the change in them (Attribute::RestoreStats), so Add
// only records it. Either way removing the source takes back exactly what was given, once.
class StatGrant {
 public:
  enum class Moment : uint8_t { kBuild, kResume };
  StatGrant(User& unit, Moment moment) : unit_(unit), moment_(moment) {}

  // The unit, for reading and for what is not a stat; its stats change only through Add.
  User& unit() const { return unit_; }
  Moment moment() const { return moment_; }
  // The source of kind `kind` with id `id` that this unit holds alone.
  ModifierSource Source(ModifierSource::Kind kind, int id) const;
  void Add(const ModifierSource& source, int code, float amount, int id = 0);

 private:
  User& unit_;
  Moment moment_;
};

}  // namespace battle
