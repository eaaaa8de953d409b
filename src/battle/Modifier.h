#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace battle {

// Who made a stat change. Everything a source adds is recorded under it and taken back by
// removing the source, so no end computes what a start gave.
struct ModifierSource {
  enum class Kind : uint8_t {
    kBuff,        // one buff: `instance` the buff, `id` its buff id
    kAura,        // an aura: `instance` the unit raising it, `id` the aura's skill id
    kDifficulty,  // the run's difficulty: `id` the difficulty
    kSkillSlot,   // a skill slot: `instance` the slot, `id` its skill id
    kItem,        // a worn item: `instance` the unit wearing it, `id` the item's id
    kSuit,        // a worn suit's pieces: `instance` the unit wearing them, `id` the suit id
    kTalent,      // an account talent: `instance` the unit it acts on, `id` the talent id
    kFeature,     // a feature: `instance` the unit having it, `id` the feature's number
    kItemAura,    // an aura of worn equipment: `instance` the unit wearing it, `id` its skill id
    kLearned,     // a talent skill learned for the run: `instance` the unit, `id` the skill id
  };
  Kind kind = Kind::kBuff;
  uint64_t instance = 0;
  int id = 0;

  bool operator==(const ModifierSource&) const = default;
  // A number no other buff or unit of this process has had: what `instance` holds.
  static uint64_t NewInstance();
};

// One recorded change: `amount` added to `stat`; `id` for the stats that name one (the skill of
// stat codes 42 and 43).
struct Modifier {
  ModifierSource source;
  int stat = 0;
  int id = 0;
  float amount = 0;
};

// The records of one stat block, oldest first.
class ModifierList {
 public:
  void Add(const Modifier& m) { records_.push_back(m); }
  // Takes the records of every source `match` accepts out of the list, newest first, and hands
  // each to `undo` once it has left the list. `undo` must not add records.
  template <class Match, class Undo>
  void Take(const Match& match, const Undo& undo) {
    for (size_t i = records_.size(); i-- > 0;) {
      if (!match(records_[i].source)) continue;
      const Modifier m = records_[i];
      records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(i));
      undo(m);
    }
  }
  template <class Undo>
  void Take(const ModifierSource& source, const Undo& undo) {
    Take([&source](const ModifierSource& s) { return s == source; }, undo);
  }
  // Drops the source's records without taking anything back.
  void Forget(const ModifierSource& source);
  void Clear() { records_.clear(); }
  // The records of one source, oldest first.
  std::vector<Modifier> Of(const ModifierSource& source) const;
  template <class Visit>
  void ForEachOf(const ModifierSource& source, const Visit& visit) const {
    for (const Modifier& m : records_)
      if (m.source == source) visit(m);
  }
  size_t size() const { return records_.size(); }

 private:
  std::vector<Modifier> records_;
};

}  // namespace battle
