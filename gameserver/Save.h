#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gs {

constexpr size_t kMaxSaveBytes = 256 * 1024;
constexpr int kMaxSaveDepth = 64;

// An uploaded save as it is stored, with what the credits need read out of it once, when it
// arrives, so no write transaction parses a save.
struct CheckedSave {
  std::string body;
  int heroes = 0;               // keys "1".."4" of `user`
  int64_t premium_dungeon = 0;  // level of resource dungeon "3", 0 when absent or not a number
};

// How far play takes the counts that size what the game builds: run skill slots, backpack
// places, hero and mercenary levels. The game reads a count beyond them as the nearest bound.
struct SaveBound {
  int64_t low;
  int64_t high;
};
constexpr SaveBound kMaxSkillBound{0, 21};
constexpr SaveBound kBackNumBound{0, 75};
constexpr SaveBound kUnitLevelBound{1, 50};

// The save with `vip` set to the server's value and its counts held to the bounds above, or
// nullopt when it is not a JSON object within the size and depth limits or contains "|" (it
// travels inside "|"-split replies). A save that needs neither change is kept byte for byte.
std::optional<CheckedSave> CheckSave(std::string_view text, int vip);
std::optional<std::string> NormalizeSave(std::string_view text, int vip);

// Account names: 5..32 UTF-16 units, valid UTF-8, no "_", "|" or control characters.
bool ValidName(std::string_view name);
// Names a player may register: valid, and not in the guests' form ("游客" + digits).
bool RegistrableName(std::string_view name);
bool ValidPassword(std::string_view password);

}  // namespace gs
