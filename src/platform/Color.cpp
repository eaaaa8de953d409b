/*
 * Parses hex colours and splits label text into runs of one colour each. ParseMarkup keeps a stack
 * of open colours with the base at the bottom, so a closing tag returns to the colour around it.
 * StripMarkup joins the same runs without their colours.
 */
#include "platform/Color.h"

namespace platform {
namespace {
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
bool HexByte(std::string_view s, size_t at, uint8_t& out) {
  // Reads two characters unchecked; ParseColor tests the length first.
  const int hi = Hex(s[at]), lo = Hex(s[at + 1]);
  if (hi < 0 || lo < 0) return false;
  out = static_cast<uint8_t>(hi * 16 + lo);
  return true;
}
constexpr std::string_view kOpen = "<color=";
constexpr std::string_view kClose = "</color>";
}  // namespace

Color ParseColor(std::string_view text, Color fallback) {
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return fallback;
  Color c;
  if (!HexByte(text, 1, c.r) || !HexByte(text, 3, c.g) || !HexByte(text, 5, c.b)) return fallback;
  if (text.size() == 9 && !HexByte(text, 7, c.a)) return fallback;
  return c;
}

std::vector<TextRun> ParseMarkup(std::string_view text, Color base) {
  std::vector<TextRun> runs;
  std::vector<Color> stack{base};
  std::string current;
  auto flush = [&] {
    if (!current.empty()) runs.push_back({std::move(current), stack.back()});
    current.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    if (text.substr(i, kOpen.size()) == kOpen) {
      const size_t end = text.find('>', i);
      if (end != std::string_view::npos) {
        // A malformed colour becomes `base`, not the enclosing colour, and is still pushed so that
        // its closing tag has an entry to pop.
        const Color c = ParseColor(text.substr(i + kOpen.size(), end - i - kOpen.size()), base);
        flush();
        stack.push_back(c);
        i = end + 1;
        continue;
      }
    }
    // With only the base left, a closing tag stays as plain text and the stack never runs empty.
    if (text.substr(i, kClose.size()) == kClose && stack.size() > 1) {
      flush();
      stack.pop_back();
      i += kClose.size();
      continue;
    }
    current += text[i++];
  }
  flush();
  return runs;
}

std::string StripMarkup(std::string_view text) {
  std::string out;
  for (auto& run : ParseMarkup(text, {})) out += run.text;
  return out;
}

}  // namespace platform
