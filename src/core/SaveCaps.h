#pragma once
#include <algorithm>
#include <cstdint>
#include <string_view>

namespace core {

// How far the game itself takes a count that sizes a loop, a list or an allocation when it is
// read from the save or the store. A value beyond it was written by something else (a cloud copy
// is a save too) and is read as the nearest bound, so it can never make the game build millions
// of tiles or loop for minutes.
struct SaveCap {
  std::string_view key;
  int64_t low;
  int64_t high;

  int Clamp(int64_t value) const { return static_cast<int>(std::clamp(value, low, high)); }
};

// Run skill slots: the skill-bar event refuses once the count is above 20.
inline constexpr SaveCap kRunSkillCap{"max_skill", 0, 21};
// Backpack places: bought one by one from 20, the last purchase at 74. Fewer only means a
// fuller backpack.
inline constexpr SaveCap kBackpackCap{"back_num", 0, 75};
// Gold: no credit takes the save beyond it (spending may start above it, from an older save).
inline constexpr SaveCap kGoldCap{"money", 0, 999999999};
// Levels of a hero or a mercenary.
inline constexpr SaveCap kUnitLevelCap{"lv", 1, 50};
// Ids of the heroes and the mercenaries, chosen by `def_user` and `def_mer`.
inline constexpr SaveCap kUnitIdCap{"def_user/def_mer", 1, 4};
// Nesting of a save; the game server refuses deeper documents, and dumping one recurses.
inline constexpr int kMaxSaveDepth = 64;

}  // namespace core
