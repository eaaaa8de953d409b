#include "platform/sdl/Painter.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"

namespace platform::sdl {
namespace {

constexpr Color kInputText{40, 40, 40, 255};
constexpr Color kPlaceholder{150, 150, 150, 255};
constexpr int kInputFontSize = 28;
constexpr float kInputInset = 12;

Uint8 AlphaByte(float a) {
  return Uint8(std::clamp(a, 0.0f, 1.0f) * 255 + 0.5f);
}

}  // namespace

Painter::Painter(SDL_Renderer* renderer, const DataFolder& files)
    : renderer_(renderer), pictures_(renderer, files), panels_(renderer), texts_(renderer) {}

void Painter::Draw(const Node& root) {
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  focused_ = root.engine() ? root.engine()->Focused() : nullptr;
  DrawNode(root, 0, 0, 1);
}

// `alpha` is a by-value copy, so a group affects its own node and the subtree but not siblings:
// 0.5 inside 0.5 draws at 0.25. The component loop finishes before any drawing, so a group counts
// wherever it stands in the list. Of several images, labels or inputs on a node, the first is
// used.
void Painter::DrawNode(const Node& node, float ox, float oy, float alpha) {
  if (!node.Shown() || node.Dying()) return;
  const Image* image = nullptr;
  const Label* label = nullptr;
  const InputField* input = nullptr;
  for (auto& c : node.Components()) {
    if (auto* g = dynamic_cast<const Group*>(c.get())) alpha *= g->alpha();
    if (!image) image = dynamic_cast<const Image*>(c.get());
    if (!label) label = dynamic_cast<const Label*>(c.get());
    if (!input) input = dynamic_cast<const InputField*>(c.get());
  }
  // 0.002 is about half a step of an 8-bit alpha (0.002 * 255 = 0.51).
  if (alpha <= 0.002f) return;  // a faded-out group hides its whole subtree
  const Rect& rect = node.rect();
  const SDL_FRect r{ox + rect.x, oy + rect.y, rect.w, rect.h};
  // A picture or panel sits behind the node's own text.
  if (image) DrawImage(*image, r, alpha);
  if (input) {
    DrawInput(*input, label, r, alpha);
  } else if (label) {
    DrawLabel(*label, r, alpha);
  }
  for (auto& child : node.Children()) DrawNode(*child, r.x, r.y, alpha);
}

void Painter::DrawImage(const Image& image, const SDL_FRect& r, float alpha) {
  const Color tint = image.tint();
  const float fill = image.fill();
  if (fill <= 0 || r.w <= 0 || r.h <= 0) return;
  const Uint8 a = AlphaByte(alpha * tint.a / 255.0f);
  if (!image.sprite().empty()) {
    if (a == 0) return;
    // The size is requested in output pixels: 100 logical pixels at scale 1.5 ask for 150.
    const TextureLru::Entry* picture = pictures_.Get(image.sprite(), int(std::lround(r.w * scale_)),
                                                     int(std::lround(r.h * scale_)));
    if (!picture) return;
    // White tint and full alpha keep the software blitter on its fast paths.
    SDL_SetTextureColorMod(picture->texture, tint.r, tint.g, tint.b);
    // The cache is asked by path and size, not by tint, so images can share a texture. Colour and
    // alpha must be set again before each copy.
    SDL_SetTextureAlphaMod(picture->texture, a);
    SDL_SetTextureBlendMode(picture->texture,
                            picture->opaque && a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    DrawPicture(*picture, {Snap(r.x), Snap(r.y), r.w, r.h}, fill, image.offset_x());
    return;
  }
  const bool bordered = image.border_width > 0 && image.border.a > 0;
  if (image.radius <= 0 && !bordered) {
    if (a == 0) return;
    SDL_SetRenderDrawBlendMode(renderer_, a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, tint.r, tint.g, tint.b, a);
    // A vertical fill is anchored at the bottom: height 100 with fill 0.3 starts 70 down and is 30
    // tall.
    const SDL_FRect bar = image.fill_vertical
                              ? SDL_FRect{r.x, r.y + r.h * (1 - fill), r.w, r.h * fill}
                              : SDL_FRect{r.x, r.y, r.w * fill, r.h};
    SDL_RenderFillRectF(renderer_, &bar);
    return;
  }
  if (tint.a == 0 && !bordered) return;
  const PanelStyle style{r.w,  r.h,         image.radius, bordered ? image.border_width : 0,
                         tint, image.border};
  const TextureLru::Entry* panel = panels_.Get(style, scale_);
  if (!panel) return;
  // The tint, with its alpha, is already part of the style, so only the inherited alpha is
  // applied. Using `a` would count the tint's alpha twice.
  SDL_SetTextureAlphaMod(panel->texture, AlphaByte(alpha));
  const SDL_Rect src{0, 0, std::max(1, int(std::lround(panel->w * fill))), panel->h};
  const SDL_FRect dst{Snap(r.x), Snap(r.y), src.w / scale_, panel->h / scale_};
  SDL_RenderCopyF(renderer_, panel->texture, &src, &dst);
}

// The picture is already at output size: the texture starts `offset_x` texture widths in
// (wrapping around, as scrolling layers need), and only the left `fill` part is copied.
void Painter::DrawPicture(const TextureLru::Entry& picture, const SDL_FRect& r, float fill,
                          float offset_x) {
  const int w = picture.w;
  const int limit = int(std::lround(w * fill));
  // Subtracting the floor makes negative offsets wrap too: -0.25 becomes 0.75. The modulo catches
  // a fraction that rounds up to the full width, such as 0.999 of 200.
  const int shift = int(std::lround((offset_x - std::floor(offset_x)) * w)) % w;
  const auto piece = [&](int src_x, int src_w, int dst_x) {
    src_w = std::min(src_w, limit - dst_x);
    if (src_w <= 0) return;
    const SDL_Rect src{src_x, 0, src_w, picture.h};
    const SDL_FRect dst{r.x + dst_x / scale_, r.y, src_w / scale_, r.h};
    SDL_RenderCopyF(renderer_, picture.texture, &src, &dst);
  };
  // For width 200 and offset 0.25, columns 50 to 199 go first and columns 0 to 49 follow at 150.
  // With fill 0.5 the limit is 100, so the first piece is cut to 100 and the second is dropped.
  piece(shift, w - shift, 0);
  if (shift > 0) piece(0, shift, w - shift);
}

SDL_FRect Painter::DrawText(const TextureLru::Entry& text, Align align, const SDL_FRect& r,
                            float alpha, int shadow_px, int outline_px, bool top) {
  // Alignment places the text itself; a baked shadow hangs off its bottom right, a ring lies
  // around it.
  const float ring = static_cast<float>(outline_px) / scale_;
  const float w = (text.w - shadow_px) / scale_ - 2 * ring,
              h = (text.h - shadow_px) / scale_ - 2 * ring;
  const float x = Snap(align == Align::kLeft    ? r.x
                       : align == Align::kRight ? r.x + r.w - w
                                                : r.x + (r.w - w) / 2);
  const float y = Snap(top ? r.y : r.y + (r.h - h) / 2);
  SDL_SetTextureAlphaMod(text.texture, AlphaByte(alpha));
  const SDL_FRect dst{x - ring, y - ring, text.w / scale_, text.h / scale_};
  SDL_RenderCopyF(renderer_, text.texture, nullptr, &dst);
  return {x, y, w, h};
}

void Painter::DrawLabel(const Label& label, const SDL_FRect& r, float alpha) {
  TextStyle style{label.font_size(), label.bold, label.align, label.wrap ? r.w : 0};
  if (label.outline)
    style.outline = label.font_size() >= 24 ? 2.0f : 1.5f;
  else if (label.shadow)
    style.shadow = label.font_size() >= 24 ? 2.0f : 1.0f;
  if (const auto* text = texts_.Get(label.text(), label.color(), style, scale_))
    DrawText(*text, label.align, r, alpha, ShadowPixels(style.shadow, scale_),
             OutlinePixels(style.outline, scale_), label.top);
}

// An input field shows its text (bullets for passwords) or its placeholder, in the style of a
// label on the same node when there is one, and a caret while it has the keyboard.
void Painter::DrawInput(const InputField& field, const Label* look, const SDL_FRect& r,
                        float alpha) {
  TextStyle style{look ? look->font_size() : kInputFontSize, look && look->bold,
                  look ? look->align : Align::kLeft, 0};
  const Color color = look ? look->color() : kInputText;
  std::string shown = field.text();
  if (field.password) {
    shown.clear();
    for (size_t n = Utf8Length(field.text()); n > 0; --n) shown += "\u25CF";
  }
  // The whole box is shifted and keeps its width, so only the edge the text aligns to gains the
  // inset. Centred text stays where it is.
  SDL_FRect box = r;
  if (style.align == Align::kLeft) box.x += kInputInset;
  if (style.align == Align::kRight) box.x -= kInputInset;
  // This caret position holds for an empty field, even when a placeholder is drawn. Typed text
  // moves it to the end of the text below.
  float caret_x = style.align == Align::kLeft    ? box.x
                  : style.align == Align::kRight ? box.x + box.w
                                                 : box.x + box.w / 2;
  const bool empty = shown.empty();
  // Typed text is shown literally; only the placeholder comes from the scene data.
  style.markup = empty;
  const std::string& text = empty ? field.placeholder : shown;
  if (const auto* t = texts_.Get(text, empty ? kPlaceholder : color, style, scale_)) {
    const SDL_FRect at = DrawText(*t, style.align, box, alpha, 0);
    if (!empty) caret_x = at.x + at.w;
  }
  if (&field != focused_) return;
  // The caret scales with the font: size 28 gives a height of 32.2, centred on the field rather
  // than on the text.
  const float caret_h = style.size * 1.15f;
  const SDL_FRect caret{Snap(caret_x + 1), Snap(r.y + (r.h - caret_h) / 2), 2, caret_h};
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, AlphaByte(alpha));
  SDL_RenderFillRectF(renderer_, &caret);
}

}  // namespace platform::sdl
