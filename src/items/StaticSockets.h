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

  // The merchant's service on backpack item `index` (still the copy `shown`): a new set of
  // sockets in place of entry `entry`, or suit capability in place of it. An item with sockets
  // has them rolled again and needs no entry; the pieces set in them are lost.
  enum class Service { kSockets, kSuit };
  static constexpr int kServicePrice = 500;  // premium, once the free use is gone
  // Why the service would be refused, "" when it may go ahead.
  static std::string ServiceRefusal(const Json& doc, int index, const Json& shown, Service service,
                                    const std::string& entry, const Json& equip_table);
  // The first use is free (`wks` 0 or absent); using it marks it used.
  static bool ServiceFree(const Json& doc);
  // The sockets a roll `roll` of 0..99 gives: 4 for 0..15, 3 to 40, 2 to 70, 1 above.
  static int SocketCount(int roll);
  static Outcome Replace(Json& doc, int index, const Json& shown, Service service,
                         const std::string& entry, int roll, const Json& equip_table);
};

}  // namespace items
