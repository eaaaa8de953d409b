/*
 * Builds account documents as JSON for the benches: a small one parsed from fixed text, and a
 * large one put together from seeded random records. For the large one, a single builder supplies
 * heroes, mercenaries, items and levels, while the remaining fields are constants or direct rolls.
 * Every roll advances the same generator, so adding, removing or moving one changes the values
 * drawn after it and makes new figures incomparable with earlier ones.
 */
#pragma once
// A late-game account document: four levelled heroes, several mercenaries, a full backpack of
// generated items, materials, artifacts and achievements. Deterministic, so figures compare.
#include <cstdint>
#include <random>
#include <string>

#include "platform/Json.h"

namespace bench {

using platform::Json;

class SaveBuilder {
 public:
  explicit SaveBuilder(uint32_t seed) : random_(seed) {}

  // Integer in [low, high], both included.
  int Roll(int low, int high) { return std::uniform_int_distribution(low, high)(random_); }

  // An item record in the field order the generator writes.
  Json Item() {
    Json item;
    const int quality = Quality();
    item["id"] = Roll(1, 360);
    item["lock"] = Roll(0, 9) == 0 ? 1 : 0;
    item["num"] = Roll(8, 180) + (Roll(0, 1) ? 9 : 0);
    item["qu"] = quality;
    item["extra"] = Json::object();  // keeps its place; filled below
    Json extra = Json::object();
    if (Roll(0, 5) == 0) extra["19"] = 1.0;
    // Quality 5 gives 110 to 140: a roll of 30 to 60 plus 20 * 4.
    if (quality >= 2) extra["1"] = static_cast<double>(Roll(30, 60) + 20 * (quality - 1));
    if (Roll(0, 4) == 0) {
      item["sk"] = {{std::to_string(Roll(501, 560)),
                     {{"type", Roll(1, 6)}, {"num", Roll(5, 30)}, {"lv", Roll(1, 5)}}}};
    }
    // An item gets quality - 2 further properties: one at quality 3, four at quality 6. A code the
    // item already has is skipped without counting, so it is drawn again; the loop ends because
    // the table holds far more distinct codes than four.
    for (int drawn = 0; drawn < quality - 2;) {
      const int code = kCodes[Roll(0, std::size(kCodes) - 1)];
      if (code == 100) {
        if (item.contains("hole")) continue;
        Json hole = Json::object();
        // The count is rolled once, before the loop. Each place gets a number one time in three,
        // otherwise an empty string, so its key exists either way.
        for (int n = 1, count = Roll(1, 3); n <= count; ++n) {
          if (Roll(0, 2) == 0) {
            hole[std::to_string(n)] = Roll(1001, 1040);
          } else {
            hole[std::to_string(n)] = "";
          }
        }
        item["hole"] = std::move(hole);
      } else if (code == 101) {
        if (item.contains("suit")) continue;
        if (Roll(0, 1)) {
          item["suit"] = Roll(1, 12);
        } else {
          item["suit"] = "";
        }
      } else {
        const std::string key = std::to_string(code);
        // Also catches a "19" set above, before the loop.
        if (extra.contains(key)) continue;
        // These codes get fractions, 0.4 to 3.0 (a roll of 17 becomes 1.7); the others get whole
        // numbers from 2 to 40, stored as doubles too.
        const bool tenths = code == 5 || code == 7 || (code >= 11 && code <= 14);
        extra[key] = tenths ? Roll(4, 30) / 10.0 : static_cast<double>(Roll(2, 40));
      }
      ++drawn;
    }
    item["extra"] = std::move(extra);
    return item;
  }

  // The id must be 1 to 4, because it picks a row of kClassSkills.
  Json Hero(int id) {
    static constexpr int kClassSkills[4][5] = {
        {1, 2, 10, 14, 69}, {3, 19, 27, 29, 71}, {52, 53, 55, 63, 73}, {25, 39, 42, 46, 40}};
    static constexpr int kPassives[] = {5,  6,  7,  8,  11, 13, 16, 17, 18, 20, 21, 22, 23, 24,
                                        30, 31, 34, 35, 36, 37, 43, 44, 45, 47, 49, 51, 54, 56};
    Json sk = Json::object();
    for (int skill : kClassSkills[id - 1]) sk[std::to_string(skill)] = Roll(1, 20);
    // Takes twelve neighbours from the 28 entries, wrapping at the end: id 1 starts at index 7, id
    // 3 at 21 and goes on from 0 after 27. The keys are distinct and none is a class skill, so
    // each hero has 17 skills.
    for (int i = 0; i < 12; ++i) sk[std::to_string(kPassives[(id * 7 + i) % 28])] = Roll(1, 10);
    // Lists of string-first pairs become objects, while "fea" becomes an array; its three ranges
    // do not overlap, so its values differ.
    return {{"exp", Roll(0, 90000)},
            {"lv", Roll(30, 50)},
            {"sk", sk},
            {"att", Roll(0, 100)},
            {"def", Roll(0, 100)},
            {"life", Roll(0, 100)},
            {"neng", Roll(0, 100)},
            {"fea", {Roll(1, 12), Roll(13, 24), Roll(25, 36)}}};
  }

  // The id sets the skill keys: mercenary 4 has "324" and "344".
  Json Mercenary(int id) {
    return {
        {"exp", Roll(0, 90000)},
        {"lv", Roll(20, 50)},
        {"sk", {{std::to_string(320 + id), Roll(1, 10)}, {std::to_string(340 + id), Roll(1, 5)}}},
        {"fea", {Roll(1, 36), Roll(1, 36)}}};
  }

  Json WornItems() {
    Json worn = Json::object();
    for (int slot = 1; slot <= 6; ++slot) worn[std::to_string(slot)] = Item();
    return worn;
  }

  Json SlotLevels() {
    Json levels = Json::object();
    for (int slot = 1; slot <= 6; ++slot) levels[std::to_string(slot)] = Roll(0, 30);
    return levels;
  }

 private:
  // Drawn by index, so repeats act as weights: 9 and 15 each come up 3 times in 26, the other
  // codes once.
  static constexpr int kCodes[] = {19, 101, 11, 7,  5,  12, 13, 100, 20, 16, 50, 14, 18,
                                   9,  9,   9,  15, 15, 15, 21, 22,  10, 23, 24, 25, 4};

  // Thresholds are cumulative and must stay ascending: 4% quality 6, 41% quality 5, 35% quality 4
  // and 20% quality 3. Nothing falls below 3, so every item gets at least one drawn property.
  int Quality() {
    const int r = Roll(1, 10000);
    // A late-game backpack is kept for its best pieces.
    if (r <= 400) return 6;
    if (r <= 4500) return 5;
    if (r <= 8000) return 4;
    return 3;
  }

  std::mt19937 random_;
};

// The `user_system` document of a player who has just begun: the first save as the game writes
// it, about 550 bytes once gold has been earned.
inline Json MakeEarlySave() {
  // Here "def_user" is a number, while the full save stores it as a string; code reading both
  // documents must accept either.
  return Json::parse(
      R"({"mer_loc":2,"mer":{"1":{"exp":0,"lv":1,"sk":{"322":1},"fea":[5]}},)"
      R"("mer_sk_def":{},"user_sk_def":{},"user":{"1":{"exp":0,"lv":1,"sk":{"1":1},)"
      R"("att":0,"def":0,"life":0,"neng":0,"fea":[1]}},"vip":0,"lv":1,"lv2":1,)"
      R"("def_user":1,"def_mer":1,"max_skill":6,"money":0,"def_sk":{"1":309,"2":310},)"
      R"("sk":{"309":1,"310":1,"311":1},"tal":{},"diff2":1,"diff":1,"back_num":20,)"
      R"("equip":{},"mer_equip":{},"mer_equip_lv":{},"equip_lv":{},"ba":{},"back":[],)"
      R"("stone":0,"task":{},"ln_lv":0,"ln_exp":0,"ln_task":0,"holy":{},"achieve":{},)"
      R"("resource":{"1":1}})");
}

// The full `user_system` document of a player well into the game. The backpack holds at most 75
// items in play; larger counts only serve to measure bigger documents.
inline Json MakeFullSave(int backpack_items = 75, uint32_t seed = 20240307) {
  SaveBuilder b(seed);
  Json save;
  save["user"] = Json::object();
  for (int id = 1; id <= 4; ++id) save["user"][std::to_string(id)] = b.Hero(id);
  save["def_user"] = "3";
  save["mer"] = Json::object();
  for (int id = 1; id <= 6; ++id) save["mer"][std::to_string(id)] = b.Mercenary(id);
  save["def_mer"] = "4";
  save["mer_loc"] = "3";
  // Matches the choices above: 63 is a class skill of hero 3, and 324 belongs to mercenary 4.
  save["user_sk_def"] = {{"63", 1}};
  save["mer_sk_def"] = {{"324", 1}};
  save["vip"] = 1;
  save["lv"] = 37;
  save["diff"] = 3;
  save["lv2"] = 12;
  save["diff2"] = 2;
  save["max_skill"] = 6;
  save["money"] = 1843290;
  save["def_sk"] = {{"1", 309}, {"2", 310}, {"3", 317}, {"4", 322}};
  save["sk"] = Json::object();
  for (int id = 301; id <= 340; ++id) save["sk"][std::to_string(id)] = b.Roll(1, 10);
  save["tal"] = Json::object();
  for (int id = 1; id <= 24; ++id) save["tal"][std::to_string(id)] = b.Roll(0, 10);
  save["back_num"] = 75;
  // Set explicitly so that a count of 0 still yields an empty array instead of null.
  save["back"] = Json::array();
  // The count decides how many rolls are used here, so worn items and later rolled fields differ
  // between sizes, while heroes and mercenaries stay the same.
  for (int i = 0; i < backpack_items; ++i) save["back"].push_back(b.Item());
  save["equip"] = b.WornItems();
  save["mer_equip"] = b.WornItems();
  save["equip_lv"] = b.SlotLevels();
  save["mer_equip_lv"] = b.SlotLevels();
  save["ba"] = Json::object();
  for (int id = 1001; id <= 1060; ++id) save["ba"][std::to_string(id)] = b.Roll(0, 400);
  for (int id = 2001; id <= 2012; ++id) save["ba"][std::to_string(id)] = b.Roll(0, 30);
  save["stone"] = 5820;
  save["task"] = {{"41", {{"diff", 3}, {"num", 17}}},
                  {"58", {{"diff", 2}, {"num", 4}, {"ln_task", 1}}},
                  {"73", {{"diff", 3}, {"num", 0}}}};
  save["ln_lv"] = 6;
  save["ln_exp"] = 340;
  save["ln_task"] = 14;
  save["holy"] = Json::object();
  for (int id = 1; id <= 30; ++id) {
    save["holy"][std::to_string(id)] = {{"lv", b.Roll(0, 20)}, {"exp", b.Roll(0, 500)}};
  }
  save["achieve"] = Json::object();
  for (int id = 1; id <= 60; ++id) {
    // Three ids in four are present, about 45 of 60; the rest are left out, not stored as 0.
    if (b.Roll(0, 3)) save["achieve"][std::to_string(id)] = 1;
  }
  save["resource"] = {{"1", 14}, {"2", 11}, {"3", 9}, {"4", 6}};
  save["cz"] = 2;
  save["fea"] = Json::object();
  save["fea"]["0"] = 135;
  for (int id = 1; id <= 36; id += 3) save["fea"][std::to_string(id)] = b.Roll(1, 3);
  save["tasklong"] = 1;
  save["wks"] = 1;
  return save;
}

}  // namespace bench
