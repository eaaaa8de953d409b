#pragma once
#include <string>

#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/Node.h"

namespace battle {

// One floating combat text: drifts by its velocity, fades out and goes 0.8 s after it appeared,
// back to its layer's pool of texts (platform::NodePool). Velocities and offsets are in battle
// units; `unit_px` converts them to pixels.
class FloatText : public platform::Component {
 public:
  static const platform::Fields& Declared();

  // Places the text at (x, y) battle units from the anchor, with its markup and font size, and
  // starts its drift.
  void Show(const std::string& text, float size, float x, float y);
  // Ends it now.
  void Rest();

  float velocity_x = 0, velocity_y = 0.2f;
  float lifetime = 0.8f;
  float unit_px = 250;
  float font_px = 180;         // pixels of font per unit of text size (0.15 → 27 px)
  platform::NodeHandle owner;  // the unit whose number it is

  float Age() const { return age_; }

 private:
  platform::Routine Drift();
  double born_ = 0;
  float age_ = 0;
  float x_ = 0, y_ = 0;
};

}  // namespace battle
