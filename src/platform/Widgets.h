#pragma once
#include <string>
#include <string_view>

#include "platform/Color.h"
#include "platform/Component.h"
#include "platform/Fields.h"

// The engine's built-in components. Each setter marks the screen for redrawing.
namespace platform {

enum class Align { kLeft = 0, kCenter = 1, kRight = 2 };

// Text with <color=#RRGGBB>…</color> markup, drawn inside the node's rectangle.
class Label : public Component {
 public:
  static const Fields& Declared();
  const std::string& text() const { return text_; }
  // Copied into the label's own buffer: labels rewritten every turn keep their allocation.
  void SetText(std::string_view text);
  int font_size() const { return font_size_; }
  void SetFontSize(int size);
  Color color() const { return color_; }
  void SetColor(Color c);
  Align align = Align::kCenter;
  bool wrap = false;
  bool bold = false;
  bool shadow = true;
  // A dark ring around every letter instead of the drop shadow: for text over pictures of any
  // colour (the floating numbers over the units).
  bool outline = false;
  // The text starts at the top of the rectangle instead of sitting in its middle: columns side by
  // side then start on one line whatever their lengths.
  bool top = false;

 private:
  std::string text_;
  int font_size_ = 26;
  Color color_{};
};

// A picture by resource path ("Img/Bg/EquipBg/3"), tinted, partly filled (life bars) and with a
// horizontal texture offset (scrolling layers). Without a sprite it draws a plain rounded panel.
class Image : public Component {
 public:
  static const Fields& Declared();
  const std::string& sprite() const { return sprite_; }
  void SetSprite(std::string path);
  Color tint() const { return tint_; }
  void SetTint(Color c);
  float fill() const { return fill_; }
  void SetFill(float f);
  float offset_x() const { return offset_x_; }
  void SetOffsetX(float x);
  float radius = 0;  // corner radius of a plain panel
  Color border{0, 0, 0, 0};
  float border_width = 0;  // a declared -1 means 2 with a visible border, else 0
  void Loaded() override;
  bool blocks_taps = true;  // like an opaque panel: taps do not pass through to what is below
  // A plain panel fills its lower part instead of its left part (cooldown overlays).
  bool fill_vertical = false;

 private:
  std::string sprite_;
  Color tint_{};
  float fill_ = 1;
  float offset_x_ = 0;
};

// Transparency of a node and everything under it.
class Group : public Component {
 public:
  static const Fields& Declared();
  float alpha() const { return alpha_; }
  void SetAlpha(float a);

 private:
  float alpha_ = 1;
};

// Places the shown children in rows of `columns` cells.
class Grid : public Component {
 public:
  static const Fields& Declared();
  void Arrange() const;
  void Loaded() override;
  float cell_w = 100, cell_h = 100, spacing_x = 0, spacing_y = 0;
  int columns = 1;
};

// Makes the node tappable. The engine delivers a tap to every component of the node.
class Button : public Component {
 public:
  static const Fields& Declared();
  bool interactable = true;
  bool click = true;  // a tap plays the scene's click sound
};

// A sound clip by resource path ("Sound/click") with a volume 0..1.
class SoundSource : public Component {
 public:
  static const Fields& Declared();
  void Play() const;
  std::string clip;
  float volume = 1;
};

// A text box the player types into (account names, passwords).
class InputField : public Component {
 public:
  static const Fields& Declared();
  void OnTap() override;
  const std::string& text() const { return text_; }
  void SetText(std::string text);
  std::string placeholder;
  bool password = false;
  size_t max_length = 32;

 private:
  std::string text_;
};

// Makes the components above known to scene files by their class names.
void RegisterWidgets();

}  // namespace platform
