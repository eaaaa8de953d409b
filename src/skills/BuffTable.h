#pragma once
#include <span>

#include "battle/SkillHooks.h"

namespace skills {

// Where an amount of a buff's start change comes from.
enum class BuffAmount : uint8_t {
  kFixed,     // `value` itself
  kNum,       // the buff's number, times `value`
  kNumWhole,  // the buff's number truncated toward zero, times `value`
  kNumC,      // the buff's second number, times `value`
  kTal,       // talent `tal` of the owner at its level, times `value`; none without it
  kTalJob,    // the first value of talent `tal`'s row at the owner's level; none without it
  kTalJobC,   // its second value (0 without `num_c`); none without the talent
};

// Which unit a start change lands on.
enum class BuffOn : uint8_t {
  kOwner,             // the unit the buff was made for
  kCarrier,           // the enemy carrying it
  kCarrierElseOwner,  // the carrier when there is one, else the owner
};

struct BuffChange {
  int code = 0;  // the stat code of Attribute::AddAttr
  BuffAmount amount = BuffAmount::kFixed;
  float value = 1;  // the fixed amount, or the factor of the others
  int tal = 0;
  BuffOn on = BuffOn::kOwner;
};

// Markers a buff keeps on its units while it lives (not in the hero's persisted stats).
enum class BuffMarker : uint8_t {
  kNone,
  kStun,          // the carrier cannot act
  kImmune,        // the owner takes no physical and no magic hits
  kSkillLock,     // the owner's skills are locked
  kImmuneByKind,  // the carrier takes no physical (number 1) or no magic (otherwise) hits
};

struct BuffRow;
using BuffEffect = void (*)(const BuffRow& row, battle::BuffContext& buff);

// One buff id: its layer rule, its start changes (taken back at its end by the buff's source),
// a start function for what is not a plain change (run after the changes), its markers, what
// each tick does and what its end does beyond taking the changes back.
struct BuffRow {
  int id = 0;
  battle::BuffLayers layers = battle::BuffLayers::kNone;
  std::span<const BuffChange> changes;
  BuffEffect start = nullptr;
  BuffMarker marker = BuffMarker::kNone;
  BuffEffect tick = nullptr;
  BuffEffect end = nullptr;
  int param = 0;  // the tick's damage kind
};

class BuffTable {
 public:
  static std::span<const BuffRow> Rows();
  // The row of buff `id`, or null: such a buff has no layers and no effect.
  static const BuffRow* Find(int id);
  static battle::BuffLayers Layers(int id);
  // The buff's row acting at `hook`.
  static void Act(battle::Hook hook, battle::BuffContext& buff);
};

}  // namespace skills
