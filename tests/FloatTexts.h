#pragma once
// What the battle's layer of floating numbers shows: each live text with its markup and place
// (a hidden one rests in the layer's pool).
#include <string>
#include <vector>

#include "TestWorld.h"
#include "platform/Node.h"
#include "platform/Widgets.h"

struct Floating {
  std::string text;  // with its colour markup
  platform::Rect rect;
  int size = 0;
};

inline std::vector<Floating> FloatTexts(const TestWorld& world) {
  std::vector<Floating> out;
  platform::Node* layer = world.Find("FloatTexts");
  if (!layer) return out;
  for (const auto& child : layer->Children()) {
    if (child->Dying() || !child->Shown()) continue;
    const auto* label = child->GetInChildren<platform::Label>();
    if (label && !label->text().empty())
      out.push_back({label->text(), child->WorldRect(), label->font_size()});
  }
  return out;
}

// The texts shown over the next `seconds` (each counted once, by its node).
inline std::vector<Floating> FloatTextsOver(TestWorld& world, double seconds) {
  std::vector<Floating> seen;
  std::vector<const platform::Node*> nodes;
  for (int f = 0; f < static_cast<int>(seconds * 60 + 0.5); ++f) {
    world.Frames(1);
    platform::Node* layer = world.Find("FloatTexts");
    for (const auto& child : layer->Children()) {
      const auto* label = child->GetInChildren<platform::Label>();
      if (child->Dying() || !child->Shown() || !label || label->text().empty()) continue;
      bool known = false;
      for (const platform::Node* n : nodes) known |= n == child.get();
      if (known) continue;
      nodes.push_back(child.get());
      seen.push_back({label->text(), child->WorldRect(), label->font_size()});
    }
  }
  return seen;
}
