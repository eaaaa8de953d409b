#include "platform/Widgets.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/Node.h"

namespace platform {
namespace {
Color ColorField(const Json& f, const char* key, Color fallback) {
  return f.contains(key) ? ParseColor(f[key].get<std::string>(), fallback) : fallback;
}
}  // namespace

void Label::Load(const Json& f) {
  text_ = f.value("text", std::string());
  font_size_ = f.value("size", 26);
  color_ = ColorField(f, "color", {});
  align = static_cast<Align>(f.value("align", 1));
  wrap = f.value("wrap", false);
  bold = f.value("bold", false);
  shadow = f.value("shadow", true);
}
void Label::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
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

void Image::Load(const Json& f) {
  sprite_ = f.value("sprite", std::string());
  tint_ = ColorField(f, "tint", {});
  fill_ = f.value("fill", 1.0f);
  offset_x_ = f.value("offset_x", 0.0f);
  radius = f.value("radius", 0.0f);
  border = ColorField(f, "border", {0, 0, 0, 0});
  border_width = f.value("border_width", border.a ? 2.0f : 0.0f);
  blocks_taps = f.value("blocks_taps", true);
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
void Image::SetOffsetX(float x) {
  offset_x_ = x;
  MarkDirty();
}

void Group::Load(const Json& f) {
  alpha_ = f.value("alpha", 1.0f);
}
void Group::SetAlpha(float a) {
  alpha_ = std::clamp(a, 0.0f, 1.0f);
  MarkDirty();
}

void Grid::Load(const Json& f) {
  cell_w = f.value("cell_w", 100.0f);
  cell_h = f.value("cell_h", 100.0f);
  spacing_x = f.value("spacing_x", 0.0f);
  spacing_y = f.value("spacing_y", 0.0f);
  columns = std::max(1, f.value("columns", 1));
}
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

void Button::Load(const Json& f) {
  interactable = f.value("interactable", true);
}

void SoundSource::Load(const Json& f) {
  clip = f.value("clip", std::string());
  volume = f.value("volume", 1.0f);
}
void SoundSource::Play() const {
  if (!clip.empty()) engine().audio().Play(clip, volume);
}

void InputField::Load(const Json& f) {
  text_ = f.value("text", std::string());
  placeholder = f.value("placeholder", std::string());
  password = f.value("password", false);
  max_length = f.value("max_length", 32);
}
void InputField::OnTap() {
  engine().Focus(this);
}
void InputField::SetText(std::string text) {
  // The limit counts characters (UTF-8 code points), never cutting one in half.
  size_t chars = 0, at = 0;
  for (; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    if (chars == max_length) break;
    ++chars;
  }
  text.resize(at);
  text_ = std::move(text);
  MarkDirty();
}

void RegisterWidgets() {
  Engine::RegisterComponent("Label", [] { return std::make_unique<Label>(); });
  Engine::RegisterComponent("Image", [] { return std::make_unique<Image>(); });
  Engine::RegisterComponent("Group", [] { return std::make_unique<Group>(); });
  Engine::RegisterComponent("Grid", [] { return std::make_unique<Grid>(); });
  Engine::RegisterComponent("Button", [] { return std::make_unique<Button>(); });
  Engine::RegisterComponent("SoundSource", [] { return std::make_unique<SoundSource>(); });
  Engine::RegisterComponent("InputField", [] { return std::make_unique<InputField>(); });
}

}  // namespace platform
