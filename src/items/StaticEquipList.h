#pragma once
#include "core/Home.h"
#include "core/ListView.h"

namespace items {

using platform::Json;

// The equipment screen's lists: the six worn-item tiles and the backpack, always 5 pages of its
// list view's tiles (15 in the scene) whatever it holds. Both are list views of the scene.
class StaticEquipList {
 public:
  static constexpr int kPages = 5;
  static constexpr int kSlots = 6;
  static void EquipList(core::Home& home);
  static void BackList(core::Home& home, int page);
  static core::ListView* Backpack(platform::Engine& engine);

 private:
  // The hero's or the mercenary's worn items, their levels, the highest difficulty reached.
  struct Worn {
    Json items, levels;
    int diff = 1;
  };
  static void WornTile(platform::Node& tile, const Worn& worn, int slot);
  static void BackTile(platform::Node& tile, const Json& back, int back_num, int index);
};

}  // namespace items
