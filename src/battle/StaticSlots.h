#pragma once
#include <optional>
#include <string>

#include "platform/Json.h"
#include "platform/Store.h"

namespace battle {

using platform::Json;
class AttRunLv;
class User;

// The run's between-wave state as one run-state document (key "slots"): what each slot "Y1".."Y4"
// and the boss position hold (an enemy with its record, life and debuffs, or a tile with its
// action and look), the open choice panel with its offers, and the mercenary. Written whenever it
// changes, in the frame of the change, so that the gold a choice or a kill moved and the slots
// it left reach the store together; a resumed run rebuilds its slots from it.
class StaticSlots {
 public:
  StaticSlots() = delete;
  static constexpr const char* kStoreKey = "slots";
  // A document beyond this was not written by the game: the resume refills as before.
  static constexpr size_t kTextCap = 64 * 1024;

  static Json Snapshot(AttRunLv& run);
  // Writes the snapshot when the store holds another one.
  static void Save(AttRunLv& run);
  // The kept document of a resumed run; nothing when absent or unreadable (logged).
  static std::optional<Json> Load(const platform::Store& store);
  // Rebuilds the slots, the boss position and the open panel from `kept`. A slot whose entry
  // cannot be used (an unknown tile action or enemy id) gets an ordinary refill, logged; with
  // `refill` false (the endless and resource runs, which have no slots) it stays empty.
  static void Restore(AttRunLv& run, const Json& kept, bool refill);
  // The mercenary as `kept` had it: alive with its life and buffs, or dead with its countdown.
  // Without a usable entry it waits its whole countdown, as a resume always did.
  static void RestoreMercenary(User& mer, const Json& kept);
};

}  // namespace battle
