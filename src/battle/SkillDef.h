#pragma once
#include <optional>
#include <string>

#include "platform/Json.h"

namespace battle {

// One row of the User table's `skill` section, read once with every default applied. The
// table's numbers are kept as written (offer cards print `num` and `num_lv` as they stand);
// the values at a level are computed in single precision like every effect.
struct SkillDef {
  int id = 0;  // the row's key
  std::string name;
  int type = 0;  // 1 active, 2 passive, 3 targeted active, 4 attribute passive
  int ico = 0;
  double num = 0, num_lv = 0;
  double num_c = 0, num_lv_c = 0;
  double num_e = 0, num_lv_e = 0;
  // Effects use the second and third value only with their per-level step; descriptions and
  // lookups test for the base value instead.
  bool has_num_c = false, has_num_lv_c = false;
  bool has_num_e = false, has_num_lv_e = false;
  int time = 0;
  // Never negative: a negative cooldown would lock a slot for good, a negative cost would make
  // casting gain energy.
  int cooling_time = 0, enemy_cooling_time = 0;
  int neng = 0;
  int spe = 0;                // necromancy points per cast
  std::optional<float> life;  // companions cast it only at or below this life %
  bool all = false;           // may be switched to the ally with the lowest life
  std::string anim;
  float x = 0, y = 0;
  int audio = 1;
  int max_lv = 0;
  int lv = 0;  // hero level to learn it
  int money = 0, lv_money = 0;
  std::string describe, describe2;
  int user = 0;  // the hero class it belongs to, 0 for none

  static SkillDef FromRow(int id, const platform::Json& row);

  // The three values at level `level` as the effects read them.
  float Num(int level) const;
  float NumC(int level) const;  // 0 without num_lv_c
  float NumE(int level) const;  // 0 without num_lv_e
  // The second and third value as descriptions and lookups read them: none without num_c/num_e.
  std::optional<float> ShownNumC(int level) const;
  std::optional<float> ShownNumE(int level) const;
  // The maximum a level label shows: at least 1.
  int ShownMaxLv() const { return max_lv < 2 ? 1 : max_lv; }
};

}  // namespace battle
