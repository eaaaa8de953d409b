#include "platform/sdl/Text.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Log.h"

namespace platform::sdl {

// The lead byte gives the length and the mask strips its marker bits: C3 A9 has length 2, C3 & 1F
// is 3, and 3 << 6 | 29 gives E9. A stray continuation byte, a sequence cut off by the end or a
// bad follow-up byte yields U+FFFD and advances a single byte, so decoding resumes at the next one
// and a loop over the text always ends. `i` must be below s.size().
size_t Utf8Next(std::string_view s, size_t i, uint32_t& cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    cp = 0xFFFD;
    return i + 1;
  }
  cp = len == 1 ? c : c & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) {
      cp = 0xFFFD;
      return i + 1;
    }
    cp = cp << 6 | (b(i + k) & 0x3F);
  }
  return i + len;
}

size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  uint32_t cp;
  for (size_t i = 0; i < s.size(); i = Utf8Next(s, i, cp)) ++n;
  return n;
}

// Continuation bytes have the form 10xxxxxx, so stepping back past them finds the lead byte and
// the whole character goes at once: E4 B8 96 loses all three bytes.
void Utf8PopBack(std::string& s) {
  if (s.empty()) return;
  size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  s.resize(i);
}

namespace {

struct FontFile {
  const char* path;
  int index;
};
// Index 2 of the Noto collection is the Simplified Chinese face.
constexpr FontFile kRegular[] = {{"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2},
                                 {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0}};
constexpr FontFile kBold[] = {{"/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 2}};

constexpr uint32_t kShadowAlpha = 150;
constexpr uint32_t kOutlineAlpha = 230;
constexpr size_t kMaxFonts = 48;

enum class Kind { kSpace, kWide, kWord };

bool IsWide(uint32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
         (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6) || cp >= 0x1F300;
}
Kind KindOf(uint32_t cp) {
  if (cp == ' ' || cp == '\t') return Kind::kSpace;
  return IsWide(cp) ? Kind::kWide : Kind::kWord;
}
// Punctuation that must not start a line, and that must not end one.
bool NoBreakBefore(uint32_t cp) {
  static constexpr char32_t kClosers[] = U"，。、！？；：）》」』】〕〉”’…—·,.!?;:)]}%";
  return std::u32string_view(kClosers).find(char32_t(cp)) != std::u32string_view::npos;
}
// The view is built from a pointer and so stops before the terminating zero. Code point 0 is
// therefore not found, which lets Atoms use 0 for "no previous character".
bool NoBreakAfter(uint32_t cp) {
  static constexpr char32_t kOpeners[] = U"（《「『【〔〈“‘([{";
  return std::u32string_view(kOpeners).find(char32_t(cp)) != std::u32string_view::npos;
}

// A piece of one colour and kind; a line may break before it when `breakable`.
struct Atom {
  std::string text;
  Color color;
  Kind kind = Kind::kWord;
  bool breakable = true;
  bool newline = false;
  int width = 0;
};

int Width(TTF_Font* font, const std::string& text) {
  int w = 0, h = 0;
  if (text.empty() || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
  return w;
}

// With wrapping, "Hi，世界" becomes the atoms Hi, ，, 世 and 界. The comma may not start a line, so it
// is unbreakable and Wrap keeps it with Hi, while 世 and 界 may each begin a new line. Without
// wrapping everything counts as a word, so a line splits only where its colour changes.
std::vector<Atom> Atoms(std::string_view text, Color base, bool wrap, bool markup) {
  std::vector<Atom> atoms;
  uint32_t prev_cp = 0;
  const std::vector<TextRun> runs =
      markup ? ParseMarkup(text, base) : std::vector<TextRun>{{std::string(text), base}};
  for (auto& run : runs) {
    for (size_t i = 0; i < run.text.size();) {
      uint32_t cp;
      const size_t next = Utf8Next(run.text, i, cp);
      const std::string_view bytes(run.text.data() + i, next - i);
      i = next;
      if (cp == '\r') continue;
      if (cp == '\n') {
        atoms.push_back({"", run.color, Kind::kSpace, true, true, 0});
        prev_cp = 0;
        continue;
      }
      const Kind kind = wrap ? KindOf(cp) : Kind::kWord;
      Atom* last = atoms.empty() || atoms.back().newline ? nullptr : &atoms.back();
      // A word that changes colour midway needs a second atom, but that atom is not breakable, so
      // the word still moves to the next line as a whole.
      const bool glue = last && last->kind == kind && kind != Kind::kWide;
      if (glue && last->color == run.color) {
        last->text += bytes;
      } else {
        const bool breakable = last && !glue && !NoBreakBefore(cp) && !NoBreakAfter(prev_cp);
        atoms.push_back({std::string(bytes), run.color, kind, breakable, false, 0});
      }
      prev_cp = cp;
    }
  }
  return atoms;
}

using Line = std::vector<Atom>;

void TrimTrailingSpace(Line& line) {
  while (!line.empty() && line.back().kind == Kind::kSpace) line.pop_back();
}

// Greedy line filling: unbreakable runs of atoms move to the next line as a whole; a run wider
// than the line on its own is cut between code points.
std::vector<Line> Wrap(std::vector<Atom> atoms, TTF_Font* font, int wrap_px) {
  // One line exists from the start, so Render can compute lines.size() - 1 even for text that is
  // just "\r".
  std::vector<Line> lines(1);
  int line_w = 0;
  bool soft_start = false;  // the current line began at a wrap, not at a "\n"
  auto new_line = [&](bool soft) {
    TrimTrailingSpace(lines.back());
    lines.emplace_back();
    line_w = 0;
    soft_start = soft;
  };
  size_t i = 0;
  while (i < atoms.size()) {
    if (atoms[i].newline) {
      new_line(false);
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < atoms.size() && !atoms[end].newline && !atoms[end].breakable) ++end;
    int group_w = 0;
    for (size_t k = i; k < end; ++k) group_w += atoms[k].width = Width(font, atoms[k].text);
    // With 70 px used, a 40 px group and a limit of 100, the sum of 110 does not fit and the group
    // starts a new line. The line_w > 0 test stops an over-wide group at the start of a line from
    // leaving an empty line behind.
    if (wrap_px > 0 && line_w + group_w > wrap_px && line_w > 0) new_line(true);
    if (soft_start && lines.back().empty() && atoms[i].kind == Kind::kSpace && end == i + 1) {
      ++i;  // no leading blanks on a wrapped line
      continue;
    }
    // The check above has already moved such a group to the start of a line. A single code point
    // wider than the limit is still placed, on a line of its own, so the loop cannot stall.
    if (wrap_px > 0 && group_w > wrap_px) {
      for (size_t k = i; k < end; ++k) {
        const Atom& a = atoms[k];
        for (size_t b = 0; b < a.text.size();) {
          uint32_t cp;
          const size_t next = Utf8Next(a.text, b, cp);
          Atom piece{a.text.substr(b, next - b), a.color, a.kind, true, false, 0};
          piece.width = Width(font, piece.text);
          b = next;
          if (line_w + piece.width > wrap_px && line_w > 0) new_line(true);
          line_w += piece.width;
          lines.back().push_back(std::move(piece));
        }
      }
    } else {
      for (size_t k = i; k < end; ++k) lines.back().push_back(std::move(atoms[k]));
      line_w += group_w;
    }
    i = end;
  }
  TrimTrailingSpace(lines.back());
  return lines;
}

// The text, moved `shift` pixels right and down on a texture `extra` pixels larger, over black
// whose alpha `dark(at, x, y)` gives from the text's alpha around (x, y); composited once here so
// that a frame draws the label with a single plain blit.
template <typename Dark>
SDL_Surface* OverDark(SDL_Surface* text, int extra, int shift, const Dark& dark) {
  const int w = text->w + extra, h = text->h + extra;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return nullptr;
  const auto at = [&](int x, int y) -> uint32_t {
    if (x < 0 || y < 0 || x >= text->w || y >= text->h) return 0;
    return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(text->pixels) +
                                             y * text->pitch)[x];
  };
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + y * out->pitch);
    for (int x = 0; x < w; ++x) {
      const uint32_t t = at(x - shift, y - shift), ta = t >> 24;
      const uint32_t da = ta == 255 ? 0 : dark(at, x - shift, y - shift);
      if (da == 0) {
        row[x] = t;
        continue;
      }
      // Text over black, not premultiplied.
      const uint32_t oa = ta + da * (255 - ta) / 255;
      const auto channel = [&](int shift_bits) {
        return ((t >> shift_bits & 0xFF) * ta / oa) << shift_bits;
      };
      row[x] = oa << 24 | channel(16) | channel(8) | channel(0);
    }
  }
  return out;
}

// The text over a dark copy of itself offset by `offset` pixels.
SDL_Surface* WithShadow(SDL_Surface* text, int offset) {
  return OverDark(text, offset, 0, [offset](const auto& at, int x, int y) {
    return (at(x - offset, y - offset) >> 24) * kShadowAlpha / 255;
  });
}

// The text over a dark ring `width` pixels wide, on a texture that much larger on every side.
SDL_Surface* WithOutline(SDL_Surface* text, int width) {
  return OverDark(text, 2 * width, width, [width](const auto& at, int x, int y) {
    uint32_t ring = 0;
    for (int dy = -width; dy <= width && ring < 255; ++dy)
      for (int dx = -width; dx <= width; ++dx) ring = std::max(ring, at(x + dx, y + dy) >> 24);
    return ring * kOutlineAlpha / 255;
  });
}

}  // namespace

int OutlinePixels(float outline, float scale) {
  return outline > 0 ? std::max(1, int(std::lround(outline * scale))) : 0;
}

int ShadowPixels(float shadow, float scale) {
  return shadow > 0 ? std::max(1, int(std::lround(shadow * scale))) : 0;
}

TextCache::TextCache(SDL_Renderer* renderer) : renderer_(renderer), cache_(64u << 20, 1024) {
  ttf_ok_ = TTF_Init() == 0;
  if (!ttf_ok_) LogError(std::string("fonts: ") + TTF_GetError());
}

// Fonts have to be closed while SDL_ttf is still running, so TTF_Quit comes last. The renderer
// must still exist here, because the cached textures belong to it.
TextCache::~TextCache() {
  cache_.Clear();
  CloseFonts();
  if (ttf_ok_) TTF_Quit();
}

void TextCache::CloseFonts() {
  for (auto& [key, font] : fonts_)
    if (font) TTF_CloseFont(font);
  fonts_.clear();
}

// The font stays owned by the table and is valid until a later call finds the table full and
// closes them all, so callers use it at once. Sizes are clamped before the lookup: 2 and 4 share
// an entry.
TTF_Font* TextCache::Font(int px, bool bold) {
  px = std::clamp(px, 4, 400);
  const auto key = std::make_pair(px, bold);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  // Window resizes change the pixel sizes; rendered textures stay valid without their fonts.
  if (fonts_.size() >= kMaxFonts) CloseFonts();
  TTF_Font* font = nullptr;
  if (ttf_ok_ && bold)
    for (const auto& f : kBold)
      if ((font = TTF_OpenFontIndex(f.path, px, f.index))) break;
  if (ttf_ok_ && !font) {
    for (const auto& f : kRegular)
      if ((font = TTF_OpenFontIndex(f.path, px, f.index))) break;
    if (font && bold) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
  }
  if (!font && !font_error_logged_) {
    font_error_logged_ = true;
    LogError(std::string("no usable font (tried ") + kRegular[0].path + ")");
  }
  // Null is stored too, so a size that failed to open is not tried again until the table is
  // emptied.
  fonts_[key] = font;
  return font;
}

SDL_Surface* TextCache::Render(std::string_view text, Color base, const TextStyle& style,
                               TTF_Font* font, int wrap_px) {
  std::vector<Line> lines = Wrap(Atoms(text, base, wrap_px > 0, style.markup), font, wrap_px);
  // Neighbouring atoms of one colour are drawn together (kerning, fewer glyph runs).
  int width = 1;
  std::vector<int> line_widths;
  for (Line& line : lines) {
    Line merged;
    int w = 0;
    for (Atom& a : line) {
      w += a.width;
      if (!merged.empty() && merged.back().color == a.color) {
        merged.back().text += a.text;
        merged.back().width += a.width;
      } else {
        merged.push_back(std::move(a));
      }
    }
    line = std::move(merged);
    line_widths.push_back(w);
    width = std::max(width, w);
  }
  const int skip = TTF_FontLineSkip(font), font_h = TTF_FontHeight(font);
  // Lines sit `skip` apart and the last one needs its full height: three lines with skip 30 and
  // height 28 give 88.
  const int height = int(lines.size() - 1) * skip + font_h;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return nullptr;
  SDL_FillRect(out, nullptr, 0);
  for (size_t l = 0; l < lines.size(); ++l) {
    int x = style.align == Align::kLeft    ? 0
            : style.align == Align::kRight ? width - line_widths[l]
                                           : (width - line_widths[l]) / 2;
    for (const Atom& piece : lines[l]) {
      // A merged piece keeps the kind of its first atom, so " cd" is still marked as space. The
      // text itself has to be checked before the piece is skipped.
      if (piece.kind != Kind::kSpace || piece.text.find_first_not_of(" \t") != std::string::npos) {
        SDL_Surface* glyphs = TTF_RenderUTF8_Blended(
            font, piece.text.c_str(), {piece.color.r, piece.color.g, piece.color.b, piece.color.a});
        if (glyphs) {
          // Pieces do not overlap: copy the pixels as they are instead of blending onto the
          // transparent background, which would darken the glyph edges.
          SDL_SetSurfaceBlendMode(glyphs, SDL_BLENDMODE_NONE);
          SDL_Rect at{x, int(l) * skip, glyphs->w, glyphs->h};
          SDL_BlitSurface(glyphs, nullptr, out, &at);
          SDL_FreeSurface(glyphs);
        }
      }
      x += piece.width;
    }
  }
  return out;
}

const TextureLru::Entry* TextCache::Get(std::string_view text, Color base, const TextStyle& style,
                                        float scale) {
  if (text.empty()) return nullptr;
  const int px = int(std::lround(style.size * scale));
  const int wrap_px = style.wrap_width > 0 ? std::max(1, int(style.wrap_width * scale)) : 0;
  const int shadow_px = ShadowPixels(style.shadow, scale);
  const int outline_px = OutlinePixels(style.outline, scale);
  std::string key;
  key.reserve(text.size() + 24);
  key.append(text);
  const int32_t fields[] = {px,
                            wrap_px,
                            int32_t(base.r << 24 | base.g << 16 | base.b << 8 | base.a),
                            int32_t(style.align) << 2 | style.markup << 1 | style.bold,
                            shadow_px,
                            outline_px};
  key.append(reinterpret_cast<const char*>(fields), sizeof fields);
  if (const auto* found = cache_.Find(key)) return found->texture ? found : nullptr;

  TTF_Font* font = Font(px, style.bold);
  if (!font) return nullptr;
  SDL_Texture* texture = nullptr;
  int w = 0, h = 0;
  SDL_Surface* surface = Render(text, base, style, font, wrap_px);
  if (surface && shadow_px > 0) {
    SDL_Surface* shadowed = WithShadow(surface, shadow_px);
    SDL_FreeSurface(surface);
    surface = shadowed;
  }
  if (surface && outline_px > 0) {
    SDL_Surface* ringed = WithOutline(surface, outline_px);
    SDL_FreeSurface(surface);
    surface = ringed;
  }
  if (surface) {
    texture = TextureFromSurface(renderer_, surface);
    w = surface->w;
    h = surface->h;
    SDL_FreeSurface(surface);
  }
  const auto* entry = cache_.Insert(key, texture, w, h);
  return entry->texture ? entry : nullptr;
}

// Measures at the output size and divides back, so the caret follows the widths of the glyphs as
// drawn. The string is taken as it is: tags count as text and nothing is wrapped. `scale` must be
// above 0.
float TextCache::Measure(std::string_view text, const TextStyle& style, float scale) {
  TTF_Font* font = Font(int(std::lround(style.size * scale)), style.bold);
  if (!font || text.empty()) return 0;
  return Width(font, std::string(text)) / scale;
}

}  // namespace platform::sdl
