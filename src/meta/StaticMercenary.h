#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Json.h"

namespace meta {

using platform::Json;

// The mercenary page's rules on a parsed save. Each change checks everything it rests on in the
// save it is given (ownership, the opening level, the price), so a button shown from an older
// save can never create part of a record; on a refusal the save is left as it was.
class StaticMercenary {
 public:
  struct Outcome {
    bool done = false;
    std::string prompt;  // "" for nothing to say
  };

  // The save's record of mercenary `id`, null when it is not owned.
  static const Json* Record(const Json& save, const std::string& id);
  // Level 1..50 and experience of a record; a mercenary not owned is level 1 with none.
  static int Level(const Json* record);
  static int Exp(const Json* record);
  // Attack, defence or life of table row `row` at level `lv`, as a run builds the unit.
  static int64_t Stat(const Json& row, const char* stat, int lv);
  // The gold one level costs: the experience still missing, times 10, never below 0.
  static int64_t LevelPrice(const Json* record);
  // The gold a skill at level `k` costs to raise; learning it (k = 0) is free.
  static int64_t SkillPrice(int k) { return static_cast<int64_t>(k) * 1000; }
  static int SkillLevel(const Json* record, const std::string& skill);
  // The mercenary level at which `row` opens `skill`; none when it never learns it.
  static std::optional<int> OpeningLevel(const Json& row, const std::string& skill);
  static int BestHeroLevel(const Json& save);
  static int64_t Gold(const Json& save);

  static Outcome Choose(Json& save, const std::string& id);
  static Outcome SetLocation(Json& save, const std::string& value);
  static Outcome BuyLevel(Json& save, const std::string& id);
  // `row` is the mercenary's table row, `skill_row` the skill's row of the skill table.
  static Outcome RaiseSkill(Json& save, const Json& row, const Json& skill_row,
                            const std::string& id, const std::string& skill);
  static Outcome SwitchLowest(Json& save, const Json& skill_row, const std::string& id,
                              const std::string& skill);
  // What the position panel says of the stored position.
  static std::string LocationText(const Json& save);
};

}  // namespace meta
