#pragma once
#include <cstdint>
#include <string>

#include "platform/Json.h"

namespace items {

using platform::Json;

// The equipment screen's operations on a parsed save document: each checks, changes the
// document and says what to tell the player; the caller stores the document only when `done`.
// An item is addressed by where it is (backpack index or worn slot) and by the copy the tile
// shows: the record found there must still equal that copy, or nothing changes (a tile left
// stale by an earlier change never writes an old record back over a newer one).
class StaticBackpack {
 public:
  StaticBackpack() = delete;

  struct Outcome {
    bool done = false;
    std::string prompt;  // "" for nothing to say
    Json item;           // the item as it is now, for the tile that shows it
  };
  // `mer` the mercenary's worn items and slot levels, else the hero's.
  static Outcome Wear(Json& doc, bool mer, int index, const Json& shown, const Json& equip_table);
  static Outcome TakeOff(Json& doc, bool mer, int slot, const Json& shown);
  static Outcome Sell(Json& doc, int index, const Json& shown, const Json& equip_table);
  // Sells every unlocked backpack item of quality `threshold` or below; worn items stay.
  static Outcome SellBelow(Json& doc, int threshold, const Json& equip_table);
  static Outcome Lock(Json& doc, int index, const Json& shown);

  // Price of the next backpack place at `back_num` places: gold, or premium from 35 places on.
  struct Price {
    int64_t amount = 0;
    bool premium = false;
  };
  static Price GetBackNum(int back_num);
  static constexpr int kMaxBackNum = 75;
  // One more place. Checked again when a premium payment comes back: the cap may have been
  // reached meanwhile. A gold price is taken here.
  static Outcome BuyRoom(Json& doc, bool pay_gold);

  // A slot's enhancement at level `lv`: materials id -> count, odds in percent, gold.
  struct Enhancement {
    Json back = Json::object();
    double odds = 0;
    int64_t money = 0;
  };
  static constexpr int kMaxSlotLevel = 30;
  static Enhancement UpEquipJob(int lv, const Json& doc, const Json& equip_table);
  // Spends the gold and materials and raises the slot when `roll` (1..100) is within the odds.
  static Outcome Enhance(Json& doc, bool mer, int slot, int roll, const Json& equip_table);

  // What selling `item` pays: its template's price.
  static int64_t SalePrice(const Json& item, const Json& equip_table);
  // Gold credited to the save, never beyond the cap.
  static void Credit(Json& doc, int64_t gold);
  static int64_t Gold(const Json& doc);
  static int BackNum(const Json& doc);
};

}  // namespace items
