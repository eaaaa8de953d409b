#pragma once
#include <string>
#include <vector>

#include "platform/Node.h"

namespace battle {

// The between-wave events (their texts and outcomes) and what a teleport puts in a slot.
class StaticEvent {
 public:
  StaticEvent() = delete;

  // A number of an event or card at difficulty `diff`: three times as much at difficulty 2.
  static int DiffNum(int n, int diff);
  // The option's text of event `id`; "" for an unknown id.
  static std::string EventText(int id, int diff);
  // The options a random event offers for a roll of 1..5 (the last always "leave").
  static std::vector<int> RandomEvents(int roll);
  // Answers event `id` of the panel opened from the enemy slot `slot`.
  static void EventRun(int id, platform::Node* slot);
  // The special content of kind `type` in `slot`: 1–3 a gold mine, 4–5 enemy 8 or 9, any other
  // kind nothing.
  static void Dor(int type, platform::Node* slot);
  // Whether the kind of a teleport places something special.
  static bool Special(int type) { return type >= 1 && type <= 5; }
  // The slot holds a living or dying enemy or a tile not yet used, other than `except`.
  static bool SlotTaken(platform::Node* slot, const platform::Node* except);
};

}  // namespace battle
