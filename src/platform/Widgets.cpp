#include "platform/Widgets.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/Node.h"

namespace platform {
const Fields& Label::Declared() {
  static const Fields fields = Fields()
                                   .Add("text", &Label::text_, "")
                                   .Add("size", &Label::font_size_, 26)
                                   .Add("color", &Label::color_, Color{})
                                   .Add("align", &Label::align, Align::kCenter)
                                   .Add("wrap", &Label::wrap, false)
                                   .Add("bold", &Label::bold, false)
                                   .Add("shadow", &Label::shadow, true)
                                   .Add("outline", &Label::outline, false)
                                   .Add("top", &Label::top, false);
  return fields;
}
void Label::SetText(std::string_view text) {
  if (text == text_) return;
  text_.assign(text);
  MarkDirty();
}
void Label::SetFontSize(int size) {
  font_size_ = size;
  MarkDirty();
}
void Label::SetColor(Color c) {
  color_ = c;
  MarkDirty();
}

// The border_width default of -1 differs on purpose from the member's initial 0: it stands for
// "not given" until Loaded() replaces it.
const Fields& Image::Declared() {
  static const Fields fields = Fields()
                                   .Add("sprite", &Image::sprite_, "")
                                   .Add("tint", &Image::tint_, Color{})
                                   .Add("fill", &Image::fill_, 1)
                                   .Add("offset_x", &Image::offset_x_, 0)
                                   .Add("radius", &Image::radius, 0)
                                   .Add("border", &Image::border, Color{0, 0, 0, 0})
                                   .Add("border_width", &Image::border_width, -1)
                                   .Add("blocks_taps", &Image::blocks_taps, true)
                                   .Add("fill_vertical", &Image::fill_vertical, false);
  return fields;
}
// With no declared width, a border of alpha 255 gets width 2 and one of alpha 0 gets 0. A declared
// 0 is not negative, so it stays 0 and switches off even a visible border.
void Image::Loaded() {
  if (border_width < 0) border_width = border.a ? 2.0f : 0.0f;
}
void Image::SetSprite(std::string path) {
  if (path == sprite_) return;
  sprite_ = std::move(path);
  MarkDirty();
}
void Image::SetTint(Color c) {
  tint_ = c;
  MarkDirty();
}
void Image::SetFill(float f) {
  fill_ = std::clamp(f, 0.0f, 1.0f);
  MarkDirty();
}
// The offset is kept unwrapped, so a scrolling layer can keep adding to it. Drawing uses only the
// fraction: 2.25 looks the same as 0.25.
void Image::SetOffsetX(float x) {
  offset_x_ = x;
  MarkDirty();
}

const Fields& Group::Declared() {
  static const Fields fields = Fields().Add("alpha", &Group::alpha_, 1);
  return fields;
}
void Group::SetAlpha(float a) {
  alpha_ = std::clamp(a, 0.0f, 1.0f);
  MarkDirty();
}

const Fields& Grid::Declared() {
  static const Fields fields = Fields()
                                   .Add("cell_w", &Grid::cell_w, 100)
                                   .Add("cell_h", &Grid::cell_h, 100)
                                   .Add("spacing_x", &Grid::spacing_x, 0)
                                   .Add("spacing_y", &Grid::spacing_y, 0)
                                   .Add("columns", &Grid::columns, 1);
  return fields;
}
// Arrange() divides by `columns`, so zero must not get through. Code that writes the public member
// later has to keep it at 1 or more.
void Grid::Loaded() {
  columns = std::max(1, columns);
}
// Hidden and dying children take no slot, so those after them close the gap. With 3 columns,
// 100x100 cells and spacing 10, slot 4 lands at x = (4 % 3) * 110 = 110 and y = (4 / 3) * 110 =
// 110, the row being an integer division. A child already in place is not given its rectangle
// again.
void Grid::Arrange() const {
  int i = 0;
  for (auto& child : node()->Children()) {
    if (!child->Shown() || child->Dying()) continue;
    const float x = (i % columns) * (cell_w + spacing_x);
    const float y = (i / columns) * (cell_h + spacing_y);
    if (child->rect().x != x || child->rect().y != y || child->rect().w != cell_w ||
        child->rect().h != cell_h)
      child->SetRect({x, y, cell_w, cell_h});
    ++i;
  }
}

const Fields& Button::Declared() {
  static const Fields fields =
      Fields().Add("interactable", &Button::interactable, true).Add("click", &Button::click, true);
  return fields;
}

const Fields& SoundSource::Declared() {
  static const Fields fields =
      Fields().Add("clip", &SoundSource::clip, "").Add("volume", &SoundSource::volume, 1);
  return fields;
}
void SoundSource::Play() const {
  if (!clip.empty()) engine().audio().Play(clip, volume);
}

const Fields& InputField::Declared() {
  static const Fields fields = Fields()
                                   .Add("text", &InputField::text_, "")
                                   .Add("placeholder", &InputField::placeholder, "")
                                   .Add("password", &InputField::password, false)
                                   .Add("max_length", &InputField::max_length, 32);
  return fields;
}
void InputField::OnTap() {
  engine().Focus(this);
}
void InputField::SetText(std::string text) {
  // The limit counts characters (UTF-8 code points), never cutting one in half.
  size_t chars = 0, at = 0;
  for (; at < text.size(); ++at) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so the loop can stop
    // only at the start of one. With a limit of 2, "aéb" (bytes 61 C3 A9 62) stops at index 3 and
    // keeps "aé". Text within the limit runs to its end, and the resize changes nothing.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    if (chars == max_length) break;
    ++chars;
  }
  text.resize(at);
  text_ = std::move(text);
  MarkDirty();
}

void RegisterWidgets() {
  RegisterDeclared<Label>("Label");
  RegisterDeclared<Image>("Image");
  RegisterDeclared<Group>("Group");
  RegisterDeclared<Grid>("Grid");
  RegisterDeclared<Button>("Button");
  RegisterDeclared<SoundSource>("SoundSource");
  RegisterDeclared<InputField>("InputField");
}

}  // namespace platform
