#pragma once
#include <optional>
#include <string>

#include "platform/Json.h"

namespace items {

using platform::Json;

// Item records and their generation. An item record is written in this member order:
//   id, lock, num, qu, extra, [sk], [hole], [suit]
// (hole and suit in the order they were first given). `extra` maps an entry code as decimal
// text to a floating-point value; `hole` maps "1".."N" to "" or a material id; `suit` is "" for a
// fusable item or the suit id once fused.
//
// Randomness comes only from Tool::GetRandom and the level scaling reads the store key
// "runlv_type", so Tool::Instance must be set (both scenes hold it).
class StaticEquip {
 public:
  StaticEquip() = delete;

  // One random entry: its code and value.
  struct Entry {
    int code = 0;
    double value = 0;
  };

  // Random item from template `equipjob` (section "1" of the equipment table, key `id`).
  // `type` 1 = enemy drop, 2 = gambling; `isboss` is the enemy's boss kind. Nothing when the
  // template lacks a field the item needs or the shared services are not running.
  static std::optional<Json> AddEquip(int id, const Json& equipjob, int type, int runlv_diff,
                                      int runlv, int isboss);
  // Fixed shop item: highest quality, the template's fixed entries taken as they are.
  static std::optional<Json> ShopPayEquip(const Json& equipjob, int id);

  static int GetQuality(int max_quality, int min_quality);
  static Entry GetEntry(int runlv_diff, int runlv);
  static Entry GetEntryNum(int entype, int runlv_diff, int runlv);
  // `entry_num` scaled by difficulty and level (dungeon levels count triple).
  static int GetRandomEntry(float entry_num, int runlv_diff, int runlv);
  static std::string GetEquipType(int num);
};

}  // namespace items
