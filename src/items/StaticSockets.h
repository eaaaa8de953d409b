#pragma once
#include <string>

#include "items/StaticBackpack.h"
#include "platform/Json.h"

namespace items {

// Sockets, suit stones and combining on a parsed save document, in the manner of
// StaticBackpack: an item is addressed by where it is (`ispos` 1 backpack index, 2 worn slot of
// the hero or, with `mer`, the mercenary) and by the copy its tile shows.
class StaticSockets {
 public:
  StaticSockets() = delete;
  using Outcome = StaticBackpack::Outcome;

  struct Where {
    int ispos = 1;
    int num = 0;  // backpack index or slot
    bool mer = false;
  };
  // Fuses suit stone `material` into the item (`use` 1) or sets gem or rune `material` into its
  // first empty socket (`use` 2), taking one piece.
  static Outcome Fusion(Json& doc, const Where& where, const Json& shown, int material, int use,
                        const Json& equip_table);
  // Empties every socket (the pieces in them are lost) for one of each top gem.
  static Outcome ResetSockets(Json& doc, const Where& where, const Json& shown,
                              const Json& equip_table);
  // What resetting costs, in the order it is checked.
  static constexpr int kResetCost[] = {5, 10, 15};
  static bool TopGrade(int material) {
    return material == 5 || material == 10 || material == 15 || material == 30;
  }
  // Three pieces of gem or rune `material` become one of the next grade.
  static Outcome Combine(Json& doc, int material, const Json& equip_table);
};

}  // namespace items
