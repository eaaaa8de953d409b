#include "battle/FloatText.h"

#include <algorithm>
#include <memory>

#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/NodePool.h"
#include "platform/Registrations.h"
#include "platform/Widgets.h"

namespace battle {

const platform::Fields& FloatText::Declared() {
  static const platform::Fields fields = platform::Fields()
                                             .Add("velocity_x", &FloatText::velocity_x, 0)
                                             .Add("velocity_y", &FloatText::velocity_y, 0.2f)
                                             .Add("lifetime", &FloatText::lifetime, 0.8f)
                                             .Add("unit_px", &FloatText::unit_px, 250)
                                             .Add("font_px", &FloatText::font_px, 180);
  return fields;
}

void FloatText::Show(const std::string& text, float size, float x, float y) {
  auto* label = node()->GetInChildren<platform::Label>();
  if (label) {
    label->SetText(text);
    label->SetFontSize(std::max(1, static_cast<int>(size * font_px + 0.5f)));
  }
  // The template's own rectangle says where around the anchor the text sits.
  const platform::Rect& r = node()->rect();
  x_ = r.x + x * unit_px;
  y_ = r.y - y * unit_px;  // battle units point up, pixels down
  node()->SetPosition(x_, y_);
  StopRoutines();
  born_ = engine().Time();
  StartRoutine(Drift());
}

void FloatText::Rest() {
  StopRoutines();
  platform::NodePool::Rest(node());
}

platform::Routine FloatText::Drift() {
  auto* group = node()->Get<platform::Group>();
  if (!group) group = node()->Add<platform::Group>();
  group->SetAlpha(1);  // a text taken from the pool faded out last time
  double last = born_;
  while (true) {
    co_await platform::NextFrame{};
    const double now = engine().Time();
    const float dt = static_cast<float>(now - last);
    last = now;
    age_ = static_cast<float>(now - born_);
    if (age_ >= lifetime) {
      platform::NodePool::Rest(node());
      co_return;
    }
    x_ += velocity_x * unit_px * dt;
    y_ -= velocity_y * unit_px * dt;
    node()->SetPosition(x_, y_);
    // Fully readable for the first half of its life, then fading out.
    const float half = lifetime / 2;
    group->SetAlpha(age_ <= half ? 1.0f : (lifetime - age_) / half);
  }
}

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<FloatText>("FloatText");
}  // namespace

}  // namespace battle
