#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gs {

constexpr size_t kMaxSaveBytes = 256 * 1024;
constexpr int kMaxSaveDepth = 64;

// The text to store for an uploaded save, with `vip` set to the server's value, or nullopt when
// it is not a JSON object within the bounds or contains "|" (it travels inside "|"-split
// replies). A save whose `vip` already matches is kept byte for byte.
std::optional<std::string> NormalizeSave(std::string_view text, int vip);

// Heroes the save owns (keys "1".."4" of `user`).
int OwnedHeroes(std::string_view save);
// Level of a resource dungeon in `resource`, 0 when absent or not a number.
int64_t ResourceLevel(std::string_view save, const char* dungeon);

// Length as the client counts it: UTF-16 units. nullopt for invalid UTF-8.
std::optional<size_t> Utf16Length(std::string_view text);

// Account names: 5..32 UTF-16 units, valid UTF-8, no "_", "|" or control characters.
bool ValidName(std::string_view name);
bool ValidPassword(std::string_view password);

}  // namespace gs
