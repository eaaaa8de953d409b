#pragma once
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Color.h"
#include "platform/Widgets.h"
#include "platform/sdl/Textures.h"

namespace platform::sdl {

// Decodes the code point starting at byte `i` (invalid bytes count as U+FFFD) and returns the
// index of the next one.
size_t Utf8Next(std::string_view s, size_t i, uint32_t& cp);
size_t Utf8Length(std::string_view s);
// The shadow offset in output pixels; the texture is that much wider and taller than the text.
int ShadowPixels(float shadow, float scale);
// The ring's width in output pixels; the texture has that much more on every side.
int OutlinePixels(float outline, float scale);
void Utf8PopBack(std::string& s);

struct TextStyle {
  int size = 26;  // logical px
  bool bold = false;
  Align align = Align::kCenter;
  float wrap_width = 0;  // logical px; 0 = one line per "\n"
  bool markup = true;    // false: <color> tags are shown as typed
  float shadow = 0;      // offset (logical px) of a dark drop shadow baked into the texture
  float outline = 0;     // width (logical px) of a dark ring baked around the letters
};

// Lays out and rasterises label text (colour markup, wrapping, alignment) into cached textures.
// Fonts are rasterised at `scale` output pixels per logical pixel so window text stays sharp.
class TextCache {
 public:
  explicit TextCache(SDL_Renderer* renderer);
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // The laid-out text (w, h in output pixels); null for empty text or when no font opened.
  const TextureLru::Entry* Get(std::string_view text, Color base, const TextStyle& style,
                               float scale);
  // Advance width of `text` in logical px at `style` (used for the input caret).
  float Measure(std::string_view text, const TextStyle& style, float scale);
  void Clear() { cache_.Clear(); }

 private:
  TTF_Font* Font(int px, bool bold);
  void CloseFonts();
  SDL_Surface* Render(std::string_view text, Color base, const TextStyle& style, TTF_Font* font,
                      int wrap_px);
  SDL_Renderer* renderer_;
  std::map<std::pair<int, bool>, TTF_Font*> fonts_;
  TextureLru cache_;
  bool ttf_ok_ = false;
  bool font_error_logged_ = false;
};

}  // namespace platform::sdl
