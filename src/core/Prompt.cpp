/*
 * Shows and hides nodes, with a routine on the owner doing the delayed hide; the routine keeps a
 * handle instead of a pointer and looks the node up after the wait, because the node may be gone
 * by then.
 */
#include "core/Prompt.h"

#include "core/Tool.h"
#include "platform/Widgets.h"

namespace core {
namespace {
platform::Routine HideAfter(platform::NodeHandle node, float seconds) {
  co_await platform::Wait{seconds};
  if (platform::Node* n = node.Get()) n->SetShown(false);
}
}  // namespace

void SayNotBuilt() {
  if (Tool* tool = Tool::Instance) tool->NoText("该功能即将开放");
}

void HideLater(platform::Component& owner, platform::Node* node, float seconds) {
  if (node) owner.StartRoutine(HideAfter(node->Handle(), seconds));
}

void ShowPrompt(platform::Component& owner, platform::Node* box, const std::string& text,
                float seconds) {
  if (!box) return;
  box->SetShown(true);
  if (auto* label = box->GetInChildren<platform::Label>()) label->SetText(text);
  HideLater(owner, box, seconds);
}

}  // namespace core
