#pragma once
#include <vector>

#include "platform/Node.h"

namespace platform {

class Engine;

// The panels open over the scene, the topmost last. Every panel opens, closes and fades here;
// what lies below a modal panel is darkened and kept from taps by the panel's own dim (the
// generator's `modal`). This is also the one place that knows when each panel opened, and so the
// one that keeps a press from buttons that appeared under the finger.
class PanelStack {
 public:
  static constexpr double kFadeSeconds = 0.5;
  // A press reaches a panel's buttons only when it began this long after the panel opened: the
  // second tap of a double tap would otherwise press what the first one opened.
  static constexpr double kSettleSeconds = 0.3;
  explicit PanelStack(Engine& engine) : engine_(engine) {}

  // Whether the back key may close a panel: one that waits for the player's choice stays.
  enum class OnBack { kCloses, kStays };
  // Shows `panel` on top, fading it in. Opening an open panel again leaves it where it is and
  // does not fade it again (a panel redrawn in place, the loading screen held once more), but its
  // buttons settle anew: they may have changed under the finger. One fading out comes back on top.
  void Open(Node& panel, OnBack on_back = OnBack::kCloses);
  // Hides `panel` at once: a closed panel takes no further tap.
  void Close(Node& panel);
  // Fades `panel` out, then hides it.
  void FadeOut(Node& panel);
  // Closes the topmost open panel (the back key); false when none is open or it stays.
  bool Back();
  // The topmost open panel, or null.
  Node* Top();
  // Moves the fades on; a panel hidden or removed by other means leaves the stack.
  void Step();
  // A new scene's buttons count as opened now.
  void SceneOpened();
  // Whether a press that began at engine time `pressed` may reach `button`: not before the
  // latest of the scene and the open panels holding it has settled.
  bool Takes(const Node& button, double pressed);

 private:
  struct Entry {
    NodeHandle node;
    double start = 0;
    double shown_at = 0;  // the last opening, for the press rule
    bool closing = false;
    bool faded = false;  // the fade is over
    OnBack on_back = OnBack::kCloses;
  };
  Entry* TopEntry();
  void Prune();
  Engine& engine_;
  std::vector<Entry> open_;
  double scene_opened_ = 0;
};

}  // namespace platform
