#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Json.h"

namespace platform {
class Node;
}

namespace items {

using platform::Json;

class Equip;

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

  // One thing worn equipment gives a unit: grant kind `kind` (1 stat A += B, 2 skill `id` at
  // level B with A % chance when attacked, 3 likewise when attacking, 4 aura of skill `id` at
  // level B, 5 +B levels of skill `id`, 6 +B levels of every skill of hero `id`). `source` is the
  // giving item's template id, or the suit id when `suit`.
  struct Grant {
    int source = 0;
    bool suit = false;
    int kind = 1;
    int a = 0;
    int b = 0;
    int id = 0;
    bool operator==(const Grant&) const = default;
  };
  // What the worn items of the hero (`type` other than 2) or the mercenary (2) in `account`
  // give, in the order they apply: each item's base value, entries, skills and sockets, then the
  // suits by pieces worn. A grant naming a suit, material or skill the tables lack is left out
  // (and logged); the rest still apply.
  static std::vector<Grant> SaveEquipUser(const Json& account, int type, const Json& equip_table,
                                          const Json& user_table);
  // The same from the shared services' tables; nothing without them.
  static std::vector<Grant> SaveEquipUser(const Json& account, int type);
  // Enhancement bonus of a slot at level `lv` on base value `num`: 10 % of the base per level,
  // at least `lv` (5 × `lv` for life items, `num_type` 3).
  static int UpEquipAttribute(int num, int lv, int num_type);

  // The text of entry `type` at value `val` ("" for a code without one); `dec` names the base
  // value after code 1's percentage.
  static std::string GetTypeText(int type, double val, const std::string& dec);
  // The text of one grant (kinds as in Grant); skill and hero names from `user_table`.
  static std::string EquipDecString(int type, int add_type, int add_num, const std::string& id,
                                    const Json& user_table);
  static std::string EquipDecString(int type, int add_type, int add_num, const std::string& id);

  // One line of the item detail panel, colour markup included; a line about a skill also names
  // the skill and level its description shows (`skill` 0 for none).
  struct Line {
    std::string text;
    int skill = 0;
    int skill_lv = 0;
    bool operator==(const Line&) const = default;
  };
  struct Described {
    std::string name;  // template name and slot in the quality's colour
    std::vector<Line> lines;
  };
  // Item `eq` as the detail panel shows it at slot level `lv`; `worn` (the worn object of the
  // unit on show) counts the suit's pieces. Nothing for an item without a template.
  static std::optional<Described> DecEquipRun(const Json& eq, int lv, const Json& worn,
                                              const Json& equip_table, const Json& user_table);
  // Opens the detail panel `panel` for the item of `tile`: `type` 1 a backpack item, 2 a worn
  // one (its slot's level counts), 3 a read-only view. The panel's buttons act on `tile`.
  static void DecEquip(Equip& tile, platform::Node& panel, int type);
  // What skill `id` does at level `lv`, as the skill panels word it; the skills live above the
  // items, so the app fills this in. Empty: no description.
  static std::function<std::string(int id, int lv)> skill_des;
};

}  // namespace items
