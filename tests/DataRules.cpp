// What the game depends on in its six tables: every row has its fields, every id another table
// or the program names exists, and the few structural rules hold.
#include "DataRules.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "skills/BuffTable.h"
#include "skills/EffectRegistry.h"
#include "skills/StaticSkill.h"

namespace datarules {

using namespace datacheck;
using skills::SkillFamily;
using skills::StaticSkill;
using T = Type;

constexpr bool kOpt = false;
const std::vector<std::string> kFiles = {"Level.json", "Enemy.json", "User.json",
                                         "Equip.json", "Task.json",  "Talent.json"};

// ---- Rules of the shipped tables ----

std::vector<ShapeRule> Shapes() {
  std::vector<ShapeRule> s = {
      {"User.json",
       "user/*",
       {{"name", T::String},
        {"att", T::Number},
        {"def", T::Number},
        {"life", T::Number},
        {"neng", T::Number},
        {"lv_att", T::Number},
        {"lv_def", T::Number},
        {"lv_life", T::Number},
        {"lv_neng", T::Number},
        {"lv", T::Int},
        {"feature", T::Int},
        {"skill", T::Object}}},
      {"User.json", "user/*/skill/*", {{"", T::Object}}},
      {"User.json", "user/*/skill/*/*", {{"id", T::Int}, {"top_id", T::Array}}},
      {"User.json", "user/*/skill/*/*/top_id/*", {{"", T::Int}}},
      {"User.json",
       "mercenary/*",
       {{"name", T::String},
        {"des", T::String},
        {"att", T::Number},
        {"def", T::Number},
        {"life", T::Number},
        {"lv_att", T::Number},
        {"lv_def", T::Number},
        {"lv_life", T::Number},
        {"feature", T::Int},
        {"skill", T::Object}}},
      {"User.json", "mercenary/*/skill/*", {{"", T::Int}}},
      {"User.json",
       "skill/*",
       {{"id", T::Int},
        {"name", T::String},
        {"type", T::Int},
        {"ico", T::Int},
        {"num", T::Number},
        {"num_lv", T::Number},
        {"num_c", T::Number, kOpt},
        {"num_lv_c", T::Number, kOpt},
        {"num_e", T::Number, kOpt},
        {"num_lv_e", T::Number, kOpt},
        {"time", T::Int},
        {"cooling_time", T::Int},
        {"enemy_cooling_time", T::Int},
        {"neng", T::Int},
        {"spe", T::Int, kOpt},
        {"life", T::Number, kOpt},
        {"anim", T::String, kOpt},
        {"x", T::Number, kOpt},
        {"y", T::Number, kOpt},
        {"audio", T::Int, kOpt},
        {"max_lv", T::Int},
        {"lv", T::Int},
        {"money", T::Int},
        {"lv_money", T::Int},
        {"describe", T::String},
        {"describe2", T::String},
        {"user", T::Int, kOpt}}},
      {"User.json",
       "feature/*",
       {{"name", T::String},
        {"des", T::String},
        {"ico", T::Int},
        {"type", T::Int},
        {"num", T::Int}}},
      {"User.json", "public_skill", {{"", T::Array}}},
      {"User.json", "public_skill/*", {{"", T::Array}}},
      {"User.json", "public_skill/*/*", {{"", T::Int}}},
      {"User.json", "att_public_skill", {{"", T::Array}}},
      {"User.json", "att_public_skill/*", {{"", T::Array}}},
      {"User.json", "att_public_skill/*/*", {{"", T::Int}}},

      {"Enemy.json",
       "enemy/*",
       {{"name", T::String},
        {"life", T::Int},
        {"att", T::Int},
        {"def", T::Int},
        {"gold", T::Number},
        {"ico", T::String},
        {"skill", T::Object}}},
      {"Enemy.json", "enemy/*/skill/*", {{"", T::Object}}},
      {"Enemy.json", "enemy/*/treasure", {{"gold", T::Int}, {"drop", T::Int}}},
      {"Enemy.json", "enemy/*/skill/*/*", {{"", T::Int}}},

      {"Level.json",
       "1/*",
       {{"max_num", T::Int},
        {"enemy", T::Array},
        {"enemy2", T::Array},
        {"enemy_boss", T::Array},
        {"enemy_over_boss", T::Int},
        {"equip", T::Object}}},
      {"Level.json",
       "2/*",
       {{"name", T::String},
        {"max_num", T::Int},
        {"enemy", T::Array},
        {"enemy2", T::Array},
        {"enemy_boss", T::Array},
        {"enemy_over_boss", T::Object},
        {"equip", T::Object}}},
      {"Level.json", "2/*/enemy_over_boss/*", {{"id", T::Int}, {"equip", T::Object}}},
      {"Level.json", "1/*/equip/*", {{"enemy", T::Object}, {"boss", T::Object}}},
      {"Level.json", "2/*/equip/*", {{"enemy", T::Object}}},
      {"Level.json", "3", {{"", T::Array}}},
      {"Level.json", "3/*", {{"", T::Int}}},
      {"Level.json", "4/*", {{"describe", T::String}, {"lv", T::Object}}},
      {"Level.json", "4/*/lv", {{"type", T::Int}, {"num", T::Number}}},
      {"Level.json",
       "5/*",
       {{"name", T::String},
        {"max_lv", T::Int},
        {"num", T::Int},
        {"lv_num", T::Number},
        {"boss_id", T::Int}}},

      {"Equip.json",
       "1/*",
       {{"name", T::String},
        {"type", T::Int},
        {"ico", T::String},
        {"money", T::Int},
        {"num", T::Int},
        {"num_type", T::Int},
        {"quality", T::Int},
        {"max_quality", T::Int},
        {"quality_num", T::Int, kOpt},
        {"skill", T::Object, kOpt},
        {"spe", T::Object, kOpt}}},
      {"Equip.json", "1/*/skill/*", {{"type", T::Int}, {"num", T::Int}, {"lv", T::Int}}},
      {"Equip.json", "1/*/spe/*", {{"", T::Number}}},
      {"Equip.json", "2/*", {{"name", T::String}, {"lv", T::Array}}},
      {"Equip.json",
       "2/*/lv/*",
       {{"num", T::Int},
        {"type", T::Int},
        {"add_type", T::Int},
        {"add_num", T::Int},
        {"id", T::Int, kOpt},
        {"describe", T::String}}},
      {"Equip.json", "3/*", {{"name", T::String}, {"type", T::Array}, {"describe", T::Array}}},
      {"Equip.json", "3/*/type/*", {{"", T::Int}}},
      {"Equip.json",
       "3/*/describe/*",
       {{"type", T::Int}, {"add_type", T::Int}, {"add_num", T::Int}, {"id", T::Int, kOpt}}},
      {"Equip.json", "2000", {{"equip", T::Array}, {"back", T::Array}}},
      {"Equip.json", "2000/equip/*", {{"", T::Array}}},
      {"Equip.json", "2000/equip/*/*", {{"", T::Int}}},
      {"Equip.json", "2000/back/*", {{"", T::Array}}},
      {"Equip.json", "2000/back/*/*", {{"", T::Int}}},
      {"Equip.json",
       "3000/*",
       {{"name", T::String},
        {"ico", T::String},
        {"max_lv", T::Int},
        {"spe", T::Object},
        {"lv_num", T::Int, kOpt}}},
      {"Equip.json", "3000/*/spe/*", {{"", T::Number}}},
      {"Equip.json", "4000/*", {{"", T::Object}}},
      {"Equip.json", "4000/*/*", {{"", T::Int}}},
      {"Equip.json",
       "20000/*",
       {{"name", T::String},
        {"describe", T::String},
        {"ico", T::Int},
        {"type", T::Int},
        {"add_type", T::Int, kOpt},
        {"add_num", T::Number, kOpt}}},

      {"Task.json",
       "1/*",
       {{"name", T::String},
        {"num", T::Int},
        {"money", T::Int},
        {"back", T::Int},
        {"exp", T::Int},
        {"diff", T::Object, kOpt}}},
      {"Task.json",
       "1/*/diff/*",
       {{"num", T::Int}, {"money", T::Int}, {"back", T::Int}, {"exp", T::Int}}},
      {"Task.json", "2/*", {{"dec", T::String}, {"id", T::Int}, {"diff", T::Int}}},
      {"Task.json", "3/*", {{"equip", T::Object}}},
      {"Task.json", "3/*/equip/*", {{"", T::Int}}},
      {"Task.json", "4/*", {{"", T::Object}}},
      {"Task.json", "4/*/*", {{"", T::Int}}},
      {"Task.json", "5/*", {{"dec", T::String}}},
      {"Task.json", "6/*", {{"", T::String}}},
      {"Task.json", "7/*", {{"", T::String}}},

      {"Talent.json",
       "talent/*",
       {{"name", T::String},
        {"describe", T::String},
        {"num", T::Number},
        {"max_lv", T::Int},
        {"masonry", T::Int},
        {"ico", T::Int}}},
      {"Talent.json", "talent_num", {{"", T::Array}}},
      {"Talent.json", "talent_num/*", {{"", T::Object}}},
      {"Talent.json", "talent_num/*/*", {{"id", T::Int}, {"top_id", T::Array}}},
      {"Talent.json", "talent_num/*/*/top_id/*", {{"", T::Int}}},
  };
  for (const char* sec : {"1", "2"})
    for (const char* list : {"enemy", "enemy2", "enemy_boss"})
      s.push_back({"Level.json", std::string(sec) + "/*/" + list + "/*", {{"", T::Int}}});
  // Drop pools: tier lists of material ids ("back") and item ids ("eq").
  for (const char* pool : {"1/*/equip/*/*", "2/*/equip/*/*", "2/*/enemy_over_boss/*/equip/*"}) {
    s.push_back({"Level.json", pool, {{"back", T::Array}, {"eq", T::Array}}});
    for (const char* list : {"/back/*", "/eq/*"}) {
      s.push_back({"Level.json", std::string(pool) + list, {{"", T::Array}}});
      s.push_back({"Level.json", std::string(pool) + list + "/*", {{"", T::Int}}});
    }
  }
  return s;
}

std::vector<RefRule> Refs() {
  std::vector<RefRule> r = {
      {"User.json", "user/*/feature", "User.json", "feature"},
      {"User.json", "user/*/skill/*/*/id", "User.json", "skill", true},
      {"User.json", "user/*/skill/*/*/top_id/*", "User.json", "skill"},
      {"User.json", "mercenary/*/feature", "User.json", "feature"},
      {"User.json", "mercenary/*/skill/*", "User.json", "skill"},
      {"User.json", "public_skill/*/*", "User.json", "skill"},
      {"User.json", "att_public_skill/*/*", "User.json", "skill"},
      {"Enemy.json", "enemy/*/skill/*/~", "User.json", "skill"},
      {"Level.json", "1/*/enemy_over_boss", "Enemy.json", "enemy"},
      {"Level.json", "2/*/enemy_over_boss/*/id", "Enemy.json", "enemy"},
      {"Level.json", "3/*", "Enemy.json", "enemy"},
      {"Level.json", "5/*/boss_id", "Enemy.json", "enemy"},
      {"Equip.json", "1/*/spe/101", "Equip.json", "2"},
      {"Equip.json", "2000/equip/*/*", "Equip.json", "1"},
      {"Equip.json", "2000/back/*/*", "Equip.json", "20000"},
      {"Equip.json", "4000/*/~", "Equip.json", "20000"},
      {"Task.json", "1/*/back", "Equip.json", "20000"},
      {"Task.json", "1/*/diff/*/back", "Equip.json", "20000"},
      {"Task.json", "2/*/id", "Task.json", "1", true},  // step 0 is the opening talk, no task
      {"Task.json", "3/*/equip/~", "Equip.json", "1"},
      {"Task.json", "4/*/~", "Equip.json", "20000"},
      {"Task.json", "1/~", "Enemy.json", "enemy"},  // a task is to kill that enemy
      {"Talent.json", "talent_num/*/*/id", "Talent.json", "talent", true},
      {"Talent.json", "talent_num/*/*/top_id/*", "Talent.json", "talent"},
  };
  for (const char* sec : {"1", "2"})
    for (const char* list : {"enemy", "enemy2", "enemy_boss"})
      r.push_back({"Level.json", std::string(sec) + "/*/" + list + "/*", "Enemy.json", "enemy"});
  for (const char* pool : {"1/*/equip/*/*", "2/*/equip/*/*", "2/*/enemy_over_boss/*/equip/*"}) {
    r.push_back({"Level.json", std::string(pool) + "/back/*/*", "Equip.json", "20000"});
    r.push_back({"Level.json", std::string(pool) + "/eq/*/*", "Equip.json", "1"});
  }
  return r;
}

// ---- Values ----

constexpr double kBig = 1e9;  // more than any count or price the game shows

std::vector<RangeRule> Ranges() {
  std::vector<RangeRule> r = {
      {"Enemy.json", "enemy/*/life", 1, kBig},
      {"Enemy.json", "enemy/*/skill/*/*", 1, 20},
      {"Enemy.json", "enemy/*/treasure/gold", 1, 100},
      {"Enemy.json", "enemy/*/treasure/drop", 0, 100000},
      {"User.json", "user/*/life", 1, kBig},
      {"User.json", "user/*/lv", 1, 15},  // the ordinary level that unlocks the hero
      {"User.json", "mercenary/*/life", 1, kBig},
      {"User.json", "skill/*/max_lv", 1, 50},
      {"User.json", "skill/*/lv", 1, 50},
      {"User.json", "skill/*/life", 1, 100},
      {"User.json", "feature/*/num", 1, kBig},
      {"Level.json", "1/*/max_num", 1, 10000},
      {"Level.json", "2/*/max_num", 1, 10000},
      {"Level.json", "4/*/lv/num", 1, kBig},
      {"Level.json", "5/*/max_lv", 1, 1000},
      {"Level.json", "5/*/num", 1, kBig},
      {"Level.json", "5/*/lv_num", 0.01, 1000},
      {"Equip.json", "1/*/money", 1, kBig},  // what a sale pays
      {"Equip.json", "1/*/num", 1, kBig},    // the base value
      {"Equip.json", "1/*/skill/*/num", 0, 100},
      {"Equip.json", "1/*/skill/*/lv", 1, 50},
      {"Equip.json", "2/*/lv/*/num", 2, 6},  // pieces worn of a six-slot suit
      {"Equip.json", "2/*/lv/*/add_num", 1, kBig},
      {"Equip.json", "3/*/describe/*/add_num", 1, kBig},
      {"Equip.json", "3000/*/max_lv", 1, 100},
      {"Equip.json", "3000/*/lv_num", 1, kBig},
      {"Equip.json", "3000/*/spe/*", 0.01, kBig},
      {"Equip.json", "4000/*/*", 1, kBig},
      {"Equip.json", "20000/*/add_num", 0.01, kBig},
      {"Task.json", "1/*/num", 1, 10000},
      {"Task.json", "1/*/diff/*/num", 1, 10000},
      {"Task.json", "3/*/equip/*", 1, kBig},
      {"Task.json", "4/*/*", 1, kBig},
      {"Talent.json", "talent/*/num", 0.01, kBig},
      {"Talent.json", "talent/*/max_lv", 1, 100},
      {"Talent.json", "talent/*/masonry", 1, kBig},
  };
  // Amounts that may be 0 but never negative.
  const std::pair<const char*, std::vector<const char*>> nonNegative[] = {
      {"Enemy.json", {"enemy/*/att", "enemy/*/def", "enemy/*/gold"}},
      {"User.json", {"user/*/att",         "user/*/def",           "user/*/neng",
                     "user/*/lv_att",      "user/*/lv_def",        "user/*/lv_life",
                     "user/*/lv_neng",     "mercenary/*/att",      "mercenary/*/def",
                     "mercenary/*/lv_att", "mercenary/*/lv_def",   "mercenary/*/lv_life",
                     "skill/*/num",        "skill/*/num_lv",       "skill/*/num_c",
                     "skill/*/num_lv_c",   "skill/*/num_e",        "skill/*/num_lv_e",
                     "skill/*/time",       "skill/*/cooling_time", "skill/*/enemy_cooling_time",
                     "skill/*/neng",       "skill/*/spe",          "skill/*/money",
                     "skill/*/lv_money"}},
      {"Equip.json", {"1/*/spe/*"}},
      {"Task.json", {"1/*/money", "1/*/exp", "1/*/diff/*/money", "1/*/diff/*/exp"}},
  };
  for (const auto& [file, paths] : nonNegative)
    for (const char* path : paths) r.push_back({file, path, 0, kBig});
  return r;
}

// Names the player reads; skills may share one (an item's copy of a class skill).
std::vector<NameRule> Names() {
  return {
      {"Enemy.json", "enemy/*/name"},
      {"User.json", "user/*/name"},
      {"User.json", "mercenary/*/name"},
      {"User.json", "feature/*/name"},
      {"User.json", "skill/*/name", false},
      {"Level.json", "2/*/name"},
      {"Level.json", "5/*/name"},
      {"Equip.json", "1/*/name"},
      {"Equip.json", "2/*/name"},
      {"Equip.json", "3/*/name"},
      {"Equip.json", "3000/*/name"},
      {"Equip.json", "20000/*/name"},
      {"Task.json", "1/*/name"},
      {"Talent.json", "talent/*/name"},
  };
}

std::set<std::int64_t> CodesFrom(int from, int to, std::set<std::int64_t> more = {}) {
  for (int code = from; code <= to; ++code) more.insert(code);
  return more;
}

// The stats a code raises by itself (Attribute::AddAttr); 42 and 43 also need a skill id.
const std::set<std::int64_t> kStatCodes = CodesFrom(1, 41);

std::vector<CodeRule> CodeRules() {
  return {
      {"Level.json", "4/*/lv/type", kStatCodes, "a stat code"},
      // Codes from 1000 on are the two artifacts' own effects, described, not applied.
      {"Equip.json", "3000/*/spe/~", CodesFrom(1, 41, {1001, 1002}), "an artifact code"},
      {"Equip.json", "20000/*/add_type", kStatCodes, "a stat code"},
      {"Equip.json", "20000/*/type", CodesFrom(1, 5), "a material kind"},
      {"User.json", "feature/*/type", CodesFrom(0, 4), "a hero id or 0"},
  };
}

std::vector<std::string> Range(int from, int to) {
  std::vector<std::string> ids;
  for (int i = from; i <= to; ++i) ids.push_back(std::to_string(i));
  return ids;
}

std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<FixedIds> Fixed() {
  std::vector<std::string> classSkills;
  for (int id : StaticSkill::GetUserSkill()) classSkills.push_back(std::to_string(id));
  return {
      {"User.json",
       "",
       {"user", "mercenary", "skill", "feature", "public_skill", "att_public_skill"}},
      {"Enemy.json", "", {"enemy"}},
      {"Level.json", "", {"1", "2", "3", "4", "5"}},
      {"Equip.json", "", {"1", "2", "3", "2000", "3000", "4000", "20000"}},
      {"Task.json", "", {"1", "2", "3", "4", "5", "6", "7"}},
      {"Talent.json", "", {"talent", "talent_num"}},
      {"User.json", "user", Range(1, 4)},
      {"User.json", "mercenary", Range(1, 4)},
      // Starting skills of the first save, skills learned by summons or gained by enraged enemies.
      {"User.json", "skill",
       Concat(
           {classSkills, {"309", "310", "311", "322", "351", "514", "521", "523", "534", "535"}})},
      // Starting features of the four heroes and of mercenaries 1 and 4.
      {"User.json", "feature", {"1", "2", "3", "4", "5", "16"}},
      {"Enemy.json", "enemy", {"8", "9"}},  // the two special event enemies
      {"Level.json", "4", Range(1, 25)},
      {"Level.json", "5", {"1", "2", "3"}},
      // Gems 1-15 (5, 10, 15 reset sockets), runes 16-30, experience potions, reward materials.
      {"Equip.json", "20000", Concat({Range(1, 30), Range(201, 205), {"301", "1000"}})},
      {"Equip.json", "3000", Concat({Range(1, 16), {"104", "105"}})},
      {"Equip.json", "4000", {"5", "10", "15", "20", "25", "30", "35", "40", "45"}},
      {"Task.json", "1", Concat({Range(1, 5), {"11"}, Range(13, 20)})},  // daily offers
      {"Task.json", "2", {"0", "1", "3", "5", "7", "9", "11"}},          // story dialogues
      {"Task.json", "3", Range(0, 5)},                                   // stock per favour
      {"Task.json", "4", {"1"}},
      {"Task.json", "5", {"0"}},
      {"Task.json", "6", {"0"}},
      {"Task.json", "7", {"1"}},
      {"Talent.json", "talent", Range(1, 25)},
  };
}

// ---- Structural rules beyond shapes and references ----

const Json* Get(const Tables& t, const std::string& file, const std::string& path) {
  auto f = t.find(file);
  if (f == t.end()) return nullptr;
  auto m = Walk(f->second, path);
  return m.size() == 1 ? m.front().value : nullptr;
}

int IntOr(const Json* obj, const char* key, int fallback) {
  if (!obj || !obj->is_object() || !obj->contains(key) || !(*obj)[key].is_number_integer())
    return fallback;
  return (*obj)[key].get<int>();
}

std::string IdText(const Json& v) {
  return v.is_number_integer() ? std::to_string(v.get<long>())
                               : (v.is_string() ? v.get<std::string>() : v.dump());
}

// The progress counters wrap after level 15 and dungeon 6.
void CheckLevelCounts(const Tables& t, Problems& out) {
  for (auto [sec, want] : {std::pair{"1", 15}, std::pair{"2", 6}}) {
    const Json* s = Get(t, "Level.json", sec);
    if (s && s->is_object() && static_cast<int>(s->size()) != want)
      out.push_back("Level.json: " + std::string(sec) + ": has " + std::to_string(s->size()) +
                    " levels, the game expects " + std::to_string(want));
  }
}

// A dungeon brings a mid-boss at every 50 kills it lists, stopping at the first gap, and its
// final boss under the kill target itself.
void CheckDungeonBosses(const Tables& t, Problems& out) {
  for (const auto& d : Walk(t.at("Level.json"), "2/*")) {
    int max = IntOr(d.value, "max_num", 0);
    const Json* bosses =
        d.value->contains("enemy_over_boss") ? &(*d.value)["enemy_over_boss"] : nullptr;
    if (max <= 0 || !bosses || !bosses->is_object()) continue;
    std::set<std::string> want;
    for (int k = 50; k < max; k += 50) want.insert(std::to_string(k));
    want.insert(std::to_string(max));
    for (const auto& k : want)
      if (!bosses->contains(k))
        out.push_back("Level.json: " + d.path + "/enemy_over_boss: no boss at " + k + " kills");
    for (const auto& [k, v] : bosses->items())
      if (!want.count(k))
        out.push_back("Level.json: " + d.path + "/enemy_over_boss/" + k +
                      ": not a multiple of 50 below the kill target, never reached");
  }
  for (const auto& l : Walk(t.at("Level.json"), "1/*"))
    if (IntOr(l.value, "max_num", 1) <= 0)
      out.push_back("Level.json: " + l.path + ": kill target must be positive");
}

// Drops are looked up by difficulty 1-3; a pool has one to four non-empty tiers.
void CheckDropTables(const Tables& t, Problems& out) {
  const Json& level = t.at("Level.json");
  std::vector<std::string> holders;
  for (const auto& m : Walk(level, "1/*/equip")) holders.push_back(m.path);
  for (const auto& m : Walk(level, "2/*/equip")) holders.push_back(m.path);
  for (const auto& m : Walk(level, "2/*/enemy_over_boss/*/equip")) holders.push_back(m.path);
  for (const auto& h : holders)
    for (const char* d : {"1", "2", "3"})
      if (Walk(level, h + "/" + d).empty())
        out.push_back("Level.json: " + h + ": no drops for difficulty " + d);
  std::vector<Match> pools;
  for (const char* p : {"1/*/equip/*/*", "2/*/equip/*/*", "2/*/enemy_over_boss/*/equip/*"})
    for (auto& m : Walk(level, p)) pools.push_back(m);
  for (const auto& pool : pools)
    for (const char* list : {"back", "eq"}) {
      auto tiers = Walk(*pool.value, list);
      if (tiers.empty() || !tiers.front().value->is_array()) continue;
      const Json& a = *tiers.front().value;
      if (a.empty() || a.size() > 4)
        out.push_back("Level.json: " + pool.path + "/" + list + ": needs 1 to 4 tiers");
      for (size_t i = 0; i < a.size(); ++i)
        if (a[i].is_array() && a[i].empty())
          out.push_back("Level.json: " + pool.path + "/" + list + "/" + std::to_string(i) +
                        ": empty tier");
    }
}

// An offer text's growth per level, dropped when the row's step is 0.
const std::string kStep = "（每级+";

// Descriptions substitute every "A", "B", "C", "E" in the text; any other Latin letter would be
// shown as is, and a "C" or "E" without its value would stay a letter.

void CheckTemplate(const std::string& where, const std::string& text, const std::string& letters,
                   const Json* row, Problems& out) {
  std::set<char> bad;
  for (unsigned char c : text)
    if (std::isalpha(c) && letters.find(static_cast<char>(c)) == std::string::npos)
      bad.insert(static_cast<char>(c));
  for (char c : bad) out.push_back(where + ": stray letter '" + std::string(1, c) + "'");
  // Card texts use full-width brackets; a half-width one beside them looks like a typo.
  if (text.find_first_of("()") != std::string::npos)
    out.push_back(where + ": half-width bracket, write （ ）");
  // "生命为A的10倍" reads as one number of another once A is filled in.
  for (char letter : letters)
    for (size_t at = text.find(letter); at != std::string::npos; at = text.find(letter, at + 1))
      if (text.compare(at + 1, 3, "的") == 0 && at + 4 < text.size() &&
          std::isdigit(static_cast<unsigned char>(text[at + 4])))
        out.push_back(where + ": a number right after " + std::string(1, letter) + "的");
  if (!row) return;
  // The step is dropped when it is 0, so it must stand in its own bracket.
  for (size_t at = text.find('B');
       letters.find('B') != std::string::npos && at != std::string::npos;
       at = text.find('B', at + 1))
    if (at < kStep.size() || text.compare(at - kStep.size(), kStep.size(), kStep) != 0)
      out.push_back(where + ": B outside a step （每级+B…）");
  if (text.find('C') != std::string::npos && !row->contains("num_c"))
    out.push_back(where + ": uses C without num_c");
  if (text.find('E') != std::string::npos && !row->contains("num_e"))
    out.push_back(where + ": uses E without num_e");
}

void CheckSkillRows(const Tables& t, Problems& out) {
  for (const auto& m : Walk(t.at("User.json"), "skill/*")) {
    const Json& row = *m.value;
    std::string where = "User.json: " + m.path;
    if (std::to_string(IntOr(&row, "id", -1)) != m.key)
      out.push_back(where + ": id differs from its key");
    int type = IntOr(&row, "type", 0);
    if (type < 1 || type > 4) out.push_back(where + ": type must be 1 to 4");
    // The id says which code handles the skill; attribute passives never take a slot, so they
    // are neither class skills nor run or item skills.
    const SkillFamily family = StaticSkill::Family(std::atoi(m.key.c_str()));
    if (family == SkillFamily::kNone)
      out.push_back(where + ": id is in no skill family (1-99, 300-399, 500-599)");
    else if (type == 4 && family != SkillFamily::kAttribute)
      out.push_back(where + ": an attribute passive needs an id below 100 that is no class skill");
    if (row.contains("describe") && row["describe"].is_string())
      CheckTemplate(where + "/describe", row["describe"].get<std::string>(), "ACE", &row, out);
    if (row.contains("describe2") && row["describe2"].is_string())
      CheckTemplate(where + "/describe2", row["describe2"].get<std::string>(), "ABC", &row, out);
  }
  for (const auto& m : Walk(t.at("Talent.json"), "talent/*/describe"))
    if (m.value->is_string())
      CheckTemplate("Talent.json: " + m.path, m.value->get<std::string>(), "A", nullptr, out);
  // A skill named like a talent, an item or a suit reads as the same thing on the cards.
  std::map<std::string, std::string> taken;
  for (const NameRule& r : Names())
    if (r.path != "skill/*/name" && t.count(r.file))
      for (const auto& m : Walk(t.at(r.file), r.path))
        if (m.value->is_string()) taken.emplace(m.value->get<std::string>(), r.file + " " + m.path);
  for (const auto& m : Walk(t.at("User.json"), "skill/*/name"))
    if (auto at = m.value->is_string() ? taken.find(m.value->get<std::string>()) : taken.end();
        at != taken.end())
      out.push_back("User.json: " + m.path + ": the name of " + at->second);
}

// Every id the effect registry and the buff table act on has its row: a skill's in `skill`, a
// feature's in `feature`. Buffs of a talent or a feature are numbered 10000 + the talent and
// 20000 + the feature.
void CheckEffectIds(const Tables& t, Problems& out) {
  const Json& user = t.at("User.json");
  // The ids the game names are reported as such already.
  std::set<std::string> named;
  for (const FixedIds& f : Fixed())
    if (f.file == "User.json" && f.section == "skill") named.insert(f.ids.begin(), f.ids.end());
  auto check = [&](int id, const char* who) {
    const char* section = id >= 20000 ? "feature" : "skill";
    const int row = id >= 20000 ? id - 20000 : id >= 10000 ? id - 10000 : id;
    const Json* rows = user.contains(section) ? &user[section] : nullptr;
    if (section == std::string("skill") && named.contains(std::to_string(row))) return;
    if (!rows || !rows->contains(std::to_string(row)))
      out.push_back(std::string("User.json ") + section + ": missing " + std::to_string(row) +
                    ", which " + who + " " + std::to_string(id) + " acts on");
  };
  std::set<std::pair<int, bool>> seen;
  for (const skills::EffectRow& r : skills::EffectRegistry::Rows())
    if (const bool feature = r.holder == skills::Holder::kFeature;
        seen.emplace(r.id, feature).second)
      check(feature ? 20000 + r.id : r.id, "effect");
  for (const skills::BuffRow& r : skills::BuffTable::Rows()) check(r.id, "buff");
}

// The battle's sounds by number, from the generated sound index ("Battle sounds 1..N in order:
// a, b, ...").
std::vector<std::string> BattleSounds() {
  std::ifstream in(std::string(RPG_DATA_DIR) + "/Sound/INDEX.md");
  const std::string marker = " in order: ";
  std::string line;
  std::vector<std::string> names;
  while (std::getline(in, line)) {
    const size_t at = line.find("Battle sounds 1..");
    const size_t list = line.find(marker, at);
    if (at == std::string::npos || list == std::string::npos) continue;
    std::stringstream items(line.substr(list + marker.size()));
    for (std::string name; std::getline(items, name, ',');) {
      name.erase(0, name.find_first_not_of(' '));
      while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
      names.push_back(name);
    }
  }
  return names;
}

// What a skill row shows and plays: its animation is a picture or a prefab under data/, its
// sound a battle sound of data/Sound, its icon one of the icon sheet (Img/Bg/ico, read in
// order).
void CheckSkillMedia(const Tables& t, Problems& out) {
  namespace fs = std::filesystem;
  const std::string data = RPG_DATA_DIR;
  static const std::vector<std::string> sounds = BattleSounds();
  static const size_t icons = [&] {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(data + "/Img/Bg/ico")) ++n;
    return n;
  }();
  for (const auto& m : Walk(t.at("User.json"), "skill/*")) {
    const Json& row = *m.value;
    const std::string where = "User.json: " + m.path;
    if (row.contains("anim") && row["anim"].is_string()) {
      const std::string anim = row["anim"].get<std::string>();
      if (!fs::exists(data + "/" + anim + ".png") &&
          !fs::exists(data + "/Prefabs/" + anim + ".json"))
        out.push_back(where + "/anim: no picture or prefab " + anim);
    }
    if (row.contains("audio") && row["audio"].is_number_integer()) {
      const int64_t n = row["audio"].get<int64_t>();
      if (n < 1 || n > static_cast<int64_t>(sounds.size()) ||
          !fs::exists(data + "/Sound/" + sounds[n - 1] + ".wav"))
        out.push_back(where + "/audio: " + std::to_string(n) + " names no battle sound");
    }
    const int ico = IntOr(&row, "ico", 0);
    if (ico < 0 || static_cast<size_t>(ico) >= icons)
      out.push_back(where + "/ico: " + std::to_string(ico) + " is beyond the icon sheet of " +
                    std::to_string(icons));
  }
}

bool IsClassSkill(int id) {
  return StaticSkill::Family(id) == SkillFamily::kClass;
}

// The shops draw distinct run skills tier by tier: the home shop up to four from tier 0, two
// from tier 1 and one from tier 2 or 3; the wave offers up to two each from tiers 0 and 1.
void CheckSkillTiers(const Tables& t, Problems& out) {
  for (auto [name, mins] : {std::pair{"public_skill", std::vector<size_t>{4, 2, 1, 1}},
                            std::pair{"att_public_skill", std::vector<size_t>{2, 2, 1, 1}}}) {
    const Json* tiers = Get(t, "User.json", name);
    if (!tiers || !tiers->is_array()) continue;
    if (tiers->size() != 4) {
      out.push_back("User.json: " + std::string(name) + ": needs exactly 4 tiers");
      continue;
    }
    std::map<std::string, std::string> seen;
    for (size_t i = 0; i < 4; ++i) {
      std::string tierPath = std::string(name) + "/" + std::to_string(i);
      std::string where = "User.json: " + tierPath;
      const Json& tier = (*tiers)[i];
      if (tier.is_array() && tier.size() < mins[i])
        out.push_back(where + ": needs at least " + std::to_string(mins[i]) + " skills");
      for (const auto& id : tier) {
        std::string key = IdText(id);
        auto [it, fresh] = seen.emplace(key, tierPath);
        if (!fresh) out.push_back(where + ": " + key + " is already offered in " + it->second);
        if (id.is_number_integer() && IsClassSkill(id.get<int>()))
          out.push_back(where + ": " + key + " is a class skill");
        const Json* row = Get(t, "User.json", "skill/" + key);
        if (row && IntOr(row, "type", 0) == 4)
          out.push_back(where + ": " + key + " is an attribute passive, it never takes a slot");
      }
    }
  }
}

// Tree cells: a prerequisite outside the tree could never be learned.
std::set<int> CheckTree(const std::string& file, const std::string& prefix,
                        const std::vector<Match>& rows, int cells, const std::string& tree,
                        Problems& out, std::multiset<int>& ids) {
  std::set<int> inTree;
  for (const auto& row : rows)
    for (const auto& cell : Walk(*row.value, "*/id"))
      if (cell.value->is_number_integer() && cell.value->get<int>() != 0)
        inTree.insert(cell.value->get<int>());
  for (const auto& row : rows) {
    if (!row.value->is_object()) continue;
    std::string where = file + ": " + JoinPath(prefix, row.path);
    for (int c = 1; c <= cells; ++c)
      if (!row.value->contains(std::to_string(c)))
        out.push_back(where + ": missing cell " + std::to_string(c));
    for (const auto& cell : Walk(*row.value, "*")) {
      int id = IntOr(cell.value, "id", 0);
      if (id) ids.insert(id);
      for (const auto& top : Walk(*cell.value, "top_id/*"))
        if (top.value->is_number_integer() && !inTree.count(top.value->get<int>()))
          out.push_back(where + "/" + cell.key + ": prerequisite " + IdText(*top.value) +
                        " is not in the " + tree);
    }
  }
  return inTree;
}

void CheckTrees(const Tables& t, Problems& out) {
  for (const auto& h : Walk(t.at("User.json"), "user/*")) {
    std::multiset<int> ids;
    auto inTree =
        CheckTree("User.json", h.path, Walk(*h.value, "skill/*"), 4, "hero's tree", out, ids);
    for (int id : StaticSkill::HeroSkills(std::atoi(h.key.c_str())))
      if (!inTree.count(id))
        out.push_back("User.json: " + h.path + "/skill: class skill " + std::to_string(id) +
                      " is missing from the tree");
    for (int id : inTree)
      if (ids.count(id) > 1)
        out.push_back("User.json: " + h.path + "/skill: " + std::to_string(id) + " appears twice");
  }
  std::multiset<int> ids;
  CheckTree("Talent.json", "", Walk(t.at("Talent.json"), "talent_num/*"), 5, "talent tree", out,
            ids);
  for (const auto& m : Walk(t.at("Talent.json"), "talent/~")) {
    auto n = ids.count(std::atoi(m.key.c_str()));
    if (n != 1)
      out.push_back("Talent.json: talent/" + m.key + ": must appear once in talent_num, found " +
                    std::to_string(n));
  }
}

// Materials: socketable ones give a stat; a suit stone's id is its suit's id; potions are kind 3.
void CheckMaterials(const Tables& t, Problems& out) {
  for (const auto& m : Walk(t.at("Equip.json"), "20000/*")) {
    int type = IntOr(m.value, "type", 0);
    int id = std::atoi(m.key.c_str());
    std::string where = "Equip.json: " + m.path;
    if (type == 1 && (!m.value->contains("add_type") || !m.value->contains("add_num")))
      out.push_back(where + ": a gem or rune needs add_type and add_num");
    if (type == 2 && !HasMember(t, "Equip.json", "2", m.key))
      out.push_back(where + ": suit stone without suit " + m.key);
    if (id >= 1 && id <= 30 && type != 1) out.push_back(where + ": gems and runes are type 1");
    if (id >= 201 && id <= 205 && type != 3)
      out.push_back(where + ": experience potions are type 3");
  }
}

// Items: slot 1-6, base kind 1-3, quality bounds in 1-6; sockets from "spe" are a count.
void CheckTemplates(const Tables& t, Problems& out) {
  for (const auto& m : Walk(t.at("Equip.json"), "1/*")) {
    std::string where = "Equip.json: " + m.path;
    int slot = IntOr(m.value, "type", 0), kind = IntOr(m.value, "num_type", 0);
    int lo = IntOr(m.value, "quality", 0), hi = IntOr(m.value, "max_quality", 0);
    if (slot < 1 || slot > 6) out.push_back(where + ": slot must be 1 to 6");
    if (kind < 1 || kind > 3) out.push_back(where + ": num_type must be 1 to 3");
    if (lo < 1 || lo > hi || hi > 6) out.push_back(where + ": needs 1 <= quality <= max <= 6");
    for (const auto& s : Walk(*m.value, "spe/100")) {
      const Json& v = *s.value;
      if (!v.is_number_integer() || v.get<int>() < 1 || v.get<int>() > 6)
        out.push_back(where + "/spe/100: socket count must be a whole 1 to 6");
    }
    // Fixed entries must be codes an item can carry; "1" would be replaced by the rolled
    // base-value bonus.
    for (const auto& s : Walk(*m.value, "spe/~")) {
      const int code = std::atoi(s.key.c_str());
      const bool stat = code >= 4 && code <= 41 && code != 8 && code != 26;
      if (std::to_string(code) != s.key || !(stat || code == 50 || code == 100 || code == 101))
        out.push_back(where + "/spe/" + s.key + ": not an entry code an item can carry");
    }
    // The entry count is quality minus quality_num: below 0 would add entries, and from
    // max_quality - 1 on every quality already gets none.
    const int cut = IntOr(m.value, "quality_num", 0);
    if (cut < 0 || cut >= hi) out.push_back(where + ": quality_num must be 0 to max_quality - 1");
  }
  std::set<int> slots;
  for (const auto& m : Walk(t.at("Equip.json"), "1/*")) slots.insert(IntOr(m.value, "type", 0));
  for (int slot = 1; slot <= 6; ++slot)
    if (!slots.count(slot))
      out.push_back("Equip.json: 1: no template for slot " + std::to_string(slot));
}

// Skill grants of items, suits and runewords: kinds 2-5 name a skill (2 and 3 cast it, so not a
// passive), kind 6 names a hero.
void CheckGrant(const Tables& t, const std::string& where, int kind, const std::string& id,
                Problems& out) {
  if (kind < 1 || kind > 6) {
    out.push_back(where + ": grant kind must be 1 to 6");
  } else if (kind == 6) {
    if (!HasMember(t, "User.json", "user", id))
      out.push_back(where + ": hero " + id + " is not in User.json user");
  } else if (kind >= 2) {
    const Json* row = Get(t, "User.json", "skill/" + id);
    if (!row || !row->is_object())
      out.push_back(where + ": skill " + id + " is not in User.json skill");
    else if ((kind == 2 || kind == 3) && IntOr(row, "type", 0) != 1 && IntOr(row, "type", 0) != 3)
      out.push_back(where + ": skill " + id + " is passive and cannot be cast");
  }
}

void CheckGrants(const Tables& t, Problems& out) {
  const Json& equip = t.at("Equip.json");
  for (const auto& m : Walk(equip, "1/*/skill/*"))
    CheckGrant(t, "Equip.json: " + m.path, IntOr(m.value, "type", 0), m.key, out);
  for (const char* p : {"2/*/lv/*", "3/*/describe/*"})
    for (const auto& m : Walk(equip, p)) {
      const int kind = IntOr(m.value, "type", 0);
      CheckGrant(t, "Equip.json: " + m.path, kind, std::to_string(IntOr(m.value, "id", 0)), out);
      const int stat = IntOr(m.value, "add_type", 0);
      if (kind == 1 && !kStatCodes.count(stat))
        out.push_back("Equip.json: " + m.path + "/add_type: " + std::to_string(stat) +
                      " is not a stat code");
    }
}

// A runeword's key is the socket contents joined with "_": each part a socketable material.
void CheckRunewords(const Tables& t, Problems& out) {
  for (const auto& m : Walk(t.at("Equip.json"), "3/*")) {
    std::string where = "Equip.json: " + m.path;
    std::stringstream parts(m.key);
    std::string part;
    int n = 0;
    while (std::getline(parts, part, '_')) {
      ++n;
      const Json* mat = Get(t, "Equip.json", "20000/" + part);
      if (!mat || IntOr(mat, "type", 0) != 1)
        out.push_back(where + ": part " + part + " is not a gem or rune");
    }
    if (n < 1 || n > 6) out.push_back(where + ": needs 1 to 6 sockets");
    for (const auto& s : Walk(*m.value, "type/*"))
      if (!s.value->is_number_integer() || s.value->get<int>() < 1 || s.value->get<int>() > 6)
        out.push_back(where + "/type: slots are 1 to 6");
  }
}

// Story steps hand out their task at a difficulty; a task with per-difficulty rewards must have
// one for it.
void CheckTasks(const Tables& t, Problems& out) {
  for (const auto& m : Walk(t.at("Task.json"), "2/*")) {
    int id = IntOr(m.value, "id", 0), diff = IntOr(m.value, "diff", 0);
    if (m.key == "0") continue;
    if (diff < 1 || diff > 3) out.push_back("Task.json: " + m.path + ": difficulty must be 1 to 3");
    const Json* task = Get(t, "Task.json", "1/" + std::to_string(id));
    if (task && task->is_object() && task->contains("diff") && (*task)["diff"].is_object() &&
        !(*task)["diff"].contains(std::to_string(diff)))
      out.push_back("Task.json: " + m.path + ": task " + std::to_string(id) +
                    " has no reward for difficulty " + std::to_string(diff));
  }
  for (const auto& m : Walk(t.at("Task.json"), "1/*/diff/~"))
    if (m.key != "1" && m.key != "2" && m.key != "3")
      out.push_back("Task.json: " + m.path + ": difficulty must be 1 to 3");
}

// Mercenary skill lists are keyed by the level that opens them; "1" is the starting skill.
void CheckMercenaries(const Tables& t, Problems& out) {
  for (const auto& m : Walk(t.at("User.json"), "mercenary/*")) {
    if (!m.value->contains("skill") || !(*m.value)["skill"].is_object()) continue;
    const Json& sk = (*m.value)["skill"];
    if (!sk.contains("1")) out.push_back("User.json: " + m.path + "/skill: needs a level-1 skill");
    for (const auto& [lv, id] : sk.items()) {
      int n = std::atoi(lv.c_str());
      if (n < 1 || n > 50 || std::to_string(n) != lv)
        out.push_back("User.json: " + m.path + "/skill/" + lv + ": not a level 1 to 50");
    }
  }
  for (const auto& m : Walk(t.at("Enemy.json"), "enemy/*/skill/~"))
    if (m.key != "1" && m.key != "2" && m.key != "3")
      out.push_back("Enemy.json: " + m.path + ": difficulty must be 1 to 3");
}

// An enemy tries its skills before attacking: an active one that never cools down would be used
// every turn, and attribute passives (type 4) have no enemy effect at all.
void CheckEnemySkills(const Tables& t, Problems& out) {
  for (const auto& m : Walk(t.at("Enemy.json"), "enemy/*/skill"))
    for (const char* diff : {"1", "2", "3"})
      if (m.value->is_object() && !m.value->contains(diff))
        out.push_back("Enemy.json: " + m.path + ": no list for difficulty " + diff);
  for (const auto& m : Walk(t.at("Enemy.json"), "enemy/*/skill/*/~")) {
    const Json* row = Get(t, "User.json", "skill/" + m.key);
    if (!row || !row->is_object()) continue;
    if (StaticSkill::Family(IntOr(row, "id", 0)) != SkillFamily::kItem)
      out.push_back("Enemy.json: " + m.path + ": skill " + m.key +
                    " is no enemy skill (ids 500 to 599)");
    int type = IntOr(row, "type", 0);
    if (type == 4)
      out.push_back("Enemy.json: " + m.path + ": an attribute passive does nothing for enemies");
    else if ((type == 1 || type == 3) && IntOr(row, "enemy_cooling_time", 0) < 1)
      out.push_back("Enemy.json: " + m.path + ": skill " + m.key +
                    " has no enemy_cooling_time and would be used every turn");
  }
}

// Records the program writes by itself must agree with the table rows they come from: the first
// save, hero unlocking and the favour gift.
void CheckAgreements(const Tables& t, Problems& out) {
  struct Want {
    const char* path;
    int value;
    const char* why;
  };
  const Want wants[] = {
      {"mercenary/1/skill/1", 322, "the first save gives mercenary 1 skill 322"},
      {"mercenary/1/feature", 5, "the first save gives mercenary 1 feature 5"},
      {"mercenary/4/skill/1", 351, "the favour gift gives mercenary 4 skill 351"},
      {"mercenary/4/feature", 16, "the favour gift gives mercenary 4 feature 16"},
      {"user/1/feature", 1, "hero 1 starts with feature 1"},
      {"user/2/feature", 2, "unlocking hero 2 gives feature 2"},
      {"user/3/feature", 3, "unlocking hero 3 gives feature 3"},
      {"user/4/feature", 4, "unlocking hero 4 gives feature 4"},
  };
  for (const auto& w : wants) {
    const Json* v = Get(t, "User.json", w.path);
    if (!v || !v->is_number_integer() || v->get<int>() != w.value)
      out.push_back(std::string("User.json: ") + w.path + ": must be " + std::to_string(w.value) +
                    " (" + w.why + ")");
  }
}

// Gambling draws from five equipment pools and seven material pools by rarity.
void CheckGamblingPools(const Tables& t, Problems& out) {
  const Json* pools = Get(t, "Equip.json", "2000");
  if (pools && pools->is_object()) {
    for (auto [name, n] : {std::pair{"equip", 5u}, std::pair{"back", 7u}}) {
      if (!pools->contains(name) || !(*pools)[name].is_array()) continue;
      const Json& a = (*pools)[name];
      bool ok = a.size() == n;
      for (const auto& p : a) ok = ok && p.is_array() && !p.empty();
      if (!ok)
        out.push_back(std::string("Equip.json: 2000/") + name + ": needs " + std::to_string(n) +
                      " non-empty pools");
    }
  }
}

Rules AllRules() {
  return {Shapes(),
          Refs(),
          Fixed(),
          {CheckLevelCounts, CheckDungeonBosses, CheckDropTables, CheckSkillRows, CheckSkillTiers,
           CheckTrees, CheckMaterials, CheckTemplates, CheckGrants, CheckRunewords, CheckTasks,
           CheckMercenaries, CheckEnemySkills, CheckAgreements, CheckGamblingPools, CheckEffectIds,
           CheckSkillMedia},
          Ranges(),
          Names(),
          CodeRules()};
}

// ---- Loading ----

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Tables LoadShipped(Problems& problems) {
  Tables t;
  for (const auto& name : kFiles) {
    const std::string path = RPG_DATA_DIR "/Json/" + name;
    std::ifstream probe(path);
    if (!probe) {
      problems.push_back(name + ": cannot read " + path);
      continue;
    }
    if (auto j = Parse(name, ReadFile(path), problems)) t[name] = std::move(*j);
  }
  return t;
}

const Tables& Shipped() {
  static const Tables tables = [] {
    Problems ignored;
    return LoadShipped(ignored);
  }();
  return tables;
}

}  // namespace datarules
