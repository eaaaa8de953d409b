#pragma once
#include <string>

#include "platform/Component.h"
#include "platform/Node.h"

namespace core {

// Shows `box` with `text` in its first label and hides it `seconds` later. The wait belongs to
// `owner` and ends with it. Every call waits on its own: the earliest pending wait hides the box.
void ShowPrompt(platform::Component& owner, platform::Node* box, const std::string& text,
                float seconds);

// Says that the panel behind a tap is not in the game yet (the default prompt, 1.5 s).
void SayNotBuilt();

// Hides `node` `seconds` later; the wait belongs to `owner`.
void HideLater(platform::Component& owner, platform::Node* node, float seconds);

}  // namespace core
