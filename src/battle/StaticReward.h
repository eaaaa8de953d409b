#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Json.h"

namespace platform {
class Node;
}

namespace battle {

using platform::Json;

// The arithmetic of a run's end on the caller's copy of the save; the caller stores it.
class StaticReward {
 public:
  StaticReward() = delete;

  static constexpr int kLevels = 15;   // ordinary levels per difficulty
  static constexpr int kDungeons = 6;  // dungeons per difficulty

  // A won ordinary level (mode "1": `lv`, `diff`) or dungeon ("2": `lv2`, `diff2`) moves the
  // progress on; other modes change nothing. Difficulty 4 is the last one.
  static void Advance(Json& save, const std::string& runlv_type, int runlv, int run_diff);

  // Experience and gold of a run, truncated, and the hero's percentage bonuses on top (0 when
  // the hero has no such bonus).
  struct Pay {
    int64_t exp = 0, gold = 0;
    int64_t exp_bonus = 0, gold_bonus = 0;
  };
  static Pay RunPay(int run_diff, int runlv, int64_t lvnum, int runlv_type, int exp_per,
                    int money_per);

  // The run's loot into the save: materials into `ba`, equipment into `back` while there is
  // room, or sold for its template price when the auto-sale setting `arrange`/"arr3" covers its
  // quality or the backpack is full. `templates` is section "1" of the equipment table.
  // What the full backpack made it sell, for the result to say (the chosen auto-sale is no news).
  struct FullSale {
    int count = 0;
    int64_t gold = 0;
  };
  static FullSale OverEquipAdd(Json& save, const Json& over_equip, const Json& arrange,
                               const Json& templates);
  // The result's line for such a sale; "" when nothing was sold for want of room.
  static std::string FullSaleText(const FullSale& sale);

  // Fragments needed to leave artifact level `lv`: the row's fixed "lv_num", else the curve.
  static int ArtifactNeed(const Json& row, int lv);
  // Credits artifact `a` (row of `artifacts`, section "3000") with its fragments; the loot entry
  // {type 3, id, num} for the result, or nothing when the artifact is at its top or unknown.
  static std::optional<Json> HolyFragments(Json& save, const Json& artifacts, int a);

  // How a loot entry looks: picture, quality frame and count ("" for equipment); none for an
  // entry of an unknown kind or id. `equip` is the whole equipment table.
  struct LootLook {
    std::string picture, frame, count, name;
    int quality = 1;
  };
  static std::optional<LootLook> Look(const Json& equip, const Json& entry);
  // Writes the look's name into the label of `name` in its quality's colour and shows it.
  static void ShowName(platform::Node* name, const LootLook& look);

  // Achievement earned by clearing the last ordinary level or dungeon on difficulty 1 or 2.
  static std::optional<std::string> AchieveKey(const std::string& runlv_type,
                                               const std::string& runlv, int run_diff,
                                               int def_user);
};

}  // namespace battle
