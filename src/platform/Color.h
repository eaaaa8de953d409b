#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Color {
  uint8_t r = 255, g = 255, b = 255, a = 255;
  bool operator==(const Color&) const = default;
};

// "#RRGGBB" or "#RRGGBBAA"; anything else yields `fallback`.
Color ParseColor(std::string_view text, Color fallback = {});

// A label's text split at its <color=#RRGGBB>…</color> tags (nesting allowed).
struct TextRun {
  std::string text;
  Color color;
};
std::vector<TextRun> ParseMarkup(std::string_view text, Color base);
std::string StripMarkup(std::string_view text);

}  // namespace platform
