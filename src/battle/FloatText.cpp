#include "battle/FloatText.h"

#include <algorithm>
#include <memory>

#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/Widgets.h"

namespace battle {

void FloatText::Load(const platform::Json& f) {
  velocity_x = f.value("velocity_x", velocity_x);
  velocity_y = f.value("velocity_y", velocity_y);
  lifetime = f.value("lifetime", lifetime);
  unit_px = f.value("unit_px", unit_px);
  font_px = f.value("font_px", font_px);
}

void FloatText::Start() {
  born_ = engine().Time();
  StartRoutine(Drift());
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
}

platform::Routine FloatText::Drift() {
  auto* group = node()->Get<platform::Group>();
  if (!group) group = node()->Add<platform::Group>();
  double last = born_;
  while (true) {
    co_await platform::NextFrame{};
    const double now = engine().Time();
    const float dt = static_cast<float>(now - last);
    last = now;
    age_ = static_cast<float>(now - born_);
    if (age_ >= lifetime) {
      node()->Destroy();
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

void RegisterFloatText() {
  platform::Engine::RegisterComponent("FloatText", [] { return std::make_unique<FloatText>(); });
}

}  // namespace battle
