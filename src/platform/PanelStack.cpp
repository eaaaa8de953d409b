#include "platform/PanelStack.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/Widgets.h"

namespace platform {

namespace {

Group& FadeGroup(Node& panel) {
  Group* group = panel.Get<Group>();
  return group ? *group : *panel.Add<Group>();
}

}  // namespace

void PanelStack::Open(Node& panel, OnBack on_back) {
  Prune();
  auto open = std::ranges::find_if(
      open_, [&](const Entry& e) { return e.node.Get() == &panel && !e.closing; });
  if (open != open_.end()) {
    open->on_back = on_back;
    open->shown_at = engine_.Time();
    return;
  }
  std::erase_if(open_, [&](const Entry& e) { return e.node.Get() == &panel; });
  open_.push_back({panel.Handle(), engine_.Time(), engine_.Time(), false, false, on_back});
  FadeGroup(panel).SetAlpha(0);
  panel.SetShown(true);
}

void PanelStack::Close(Node& panel) {
  std::erase_if(open_, [&](const Entry& e) { return e.node.Get() == &panel; });
  if (Group* group = panel.Get<Group>()) group->SetAlpha(1);
  panel.SetShown(false);
}

void PanelStack::FadeOut(Node& panel) {
  std::erase_if(open_, [&](const Entry& e) { return e.node.Get() == &panel; });
  FadeGroup(panel).SetAlpha(1);
  open_.push_back({panel.Handle(), engine_.Time(), engine_.Time(), true, false, OnBack::kCloses});
}

bool PanelStack::Back() {
  Entry* top = TopEntry();
  if (!top || top->on_back == OnBack::kStays) return false;
  Close(*top->node.Get());
  return true;
}

Node* PanelStack::Top() {
  Entry* top = TopEntry();
  return top ? top->node.Get() : nullptr;
}

PanelStack::Entry* PanelStack::TopEntry() {
  Prune();
  for (auto it = open_.rbegin(); it != open_.rend(); ++it)
    if (!it->closing) return &*it;
  return nullptr;
}

void PanelStack::Step() {
  Prune();
  const double now = engine_.Time();
  std::vector<Entry> faded;
  for (Entry& e : open_) {
    if (e.faded) continue;
    const float t = static_cast<float>(std::min(1.0, (now - e.start) / kFadeSeconds));
    if (Group* group = e.node.Get()->Get<Group>()) group->SetAlpha(e.closing ? 1 - t : t);
    e.faded = t >= 1;
    if (e.closing && e.faded) faded.push_back(e);
  }
  for (const Entry& e : faded) Close(*e.node.Get());
}

void PanelStack::SceneOpened() {
  scene_opened_ = engine_.Time();
}

bool PanelStack::Takes(const Node& button, double pressed) {
  Prune();
  double opened = scene_opened_;
  for (const Entry& e : open_) {
    if (e.closing) continue;
    for (const Node* n = &button; n; n = n->Parent())
      if (n == e.node.Get()) opened = std::max(opened, e.shown_at);
  }
  return pressed >= opened + kSettleSeconds;
}

void PanelStack::Prune() {
  std::erase_if(open_, [](const Entry& e) {
    const Node* panel = e.node.Get();
    return !panel || panel->Dying() || !panel->Shown();
  });
}

}  // namespace platform
