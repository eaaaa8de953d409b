#pragma once
#include <string>

#include "platform/Node.h"
#include "platform/Widgets.h"

namespace items {

// The first label at or under `at`; nothing without a node.
inline void SetLabel(platform::Node* at, const std::string& text) {
  if (!at) return;
  if (platform::Label* label = at->GetInChildren<platform::Label>()) label->SetText(text);
}

inline void SetSprite(platform::Node* at, const std::string& sprite) {
  if (!at) return;
  if (auto* image = at->Get<platform::Image>()) image->SetSprite(sprite);
}

}  // namespace items
