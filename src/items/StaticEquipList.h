#pragma once
#include "core/Home.h"

namespace items {

// The equipment screen's lists: the six worn-item tiles and a backpack page of 15 tiles.
class StaticEquipList {
 public:
  static void EquipList(core::Home& home);
  static void BackList(core::Home& home, int page);
};

}  // namespace items
