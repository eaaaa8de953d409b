#include "items/StaticEquip.h"

#include <charconv>
#include <climits>

#include "core/Tool.h"
#include "items/ItemValue.h"
#include "platform/Engine.h"
#include "platform/Log.h"

namespace items {

namespace {

// Both ends included, unlike GetRandom.
int Between(int low, int high) {
  core::Tool* tool = core::Tool::Instance;
  if (!tool) {
    platform::LogError("StaticEquip: no shared services, roll takes its lowest value");
    return low;
  }
  // GetRandom leaves out its upper bound, hence the + 1: Between(0, 99) asks for 0 to 100 and can
  // return 99.
  return tool->GetRandom(low, high + 1);
}

bool DungeonRun() {
  core::Tool* tool = core::Tool::Instance;
  return tool && tool->engine().store().GetString("runlv_type") == "2";
}

std::optional<int> IntField(const Json& t, const char* key) {
  if (!t.is_object()) return std::nullopt;
  auto it = t.find(key);
  return it == t.end() ? std::nullopt : Whole(*it);
}

// Socket counts are 1 to 6 (the table checker holds templates to it); a larger value is a data
// error and is cut rather than making thousands of sockets.
Json Sockets(double count) {
  // The negated comparison sends NaN to 0 along with negative counts. Fractions are cut: 2.9 gives
  // two sockets, "1" and "2".
  const int n = !(count >= 0) ? 0 : count > 6 ? 6 : static_cast<int>(count);
  Json hole = Json::object();
  for (int i = 1; i <= n; ++i) hole[std::to_string(i)] = "";
  return hole;
}

// The four pools of GetEntry, rarest first; 9 and 15 stand three times in the common one.
constexpr int kRarePool[] = {19, 101};
constexpr int kSocketPool[] = {11, 7, 5, 12, 13, 100};
constexpr int kEconomyPool[] = {20, 16, 50, 14, 18};
constexpr int kCommonPool[] = {9, 9, 9, 15, 15, 15, 21, 22, 10, 23, 24, 25, 4};

bool Taken(const Json& record, int code) {
  // Codes 100 and 101 live in their own members of the record, not in `extra`, so they need their
  // own tests. The record must already have `extra`, because at() throws on a missing key.
  if (code == 100) return record.contains("hole");
  if (code == 101) return record.contains("suit");
  return record.at("extra").contains(std::to_string(code));
}

// Every code GetEntry can produce. Guards the redraw loop: a template asking for more entries
// than there are codes would otherwise draw forever.
constexpr int kDrawable[] = {19, 101, 11, 7,  5,  12, 13, 100, 20, 16, 50,
                             14, 18,  9,  15, 21, 22, 10, 23,  24, 25, 4};

bool AnyCodeFree(const Json& record) {
  for (int code : kDrawable)
    if (!Taken(record, code)) return true;
  return false;
}

// The code a key of `spe` names; 0 (no random part) for a key that is not a number.
int CodeOf(const std::string& key) {
  int code = 0;
  auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), code);
  // The end check rejects keys that only begin with a number, such as "12a".
  return ec == std::errc() && end == key.data() + key.size() ? code : 0;
}

template <size_t N>
int Pick(const int (&pool)[N]) {
  // Rolls 1 to N and shifts to a zero-based index. Repeated values in a pool act as weights: each
  // of the three 9s is a separate chance.
  return pool[Between(1, static_cast<int>(N)) - 1];
}

}  // namespace

int StaticEquip::GetRandomEntry(float entry_num, int runlv_diff, int runlv) {
  const int level = DungeonRun() ? runlv * 3 : runlv;
  // Single precision, one rounding per step, so every device truncates to the same integer.
  const float diff_part = static_cast<float>(runlv_diff - 1) * 0.75f;
  const float level_part = static_cast<float>(level - 1) * 0.05f;
  // Difficulty 1 at level 1 gives factor 0 and leaves the value unchanged. Difficulty 2 at level
  // 11 outside a dungeon gives 0.75 + 0.5 = 1.25, so 10 becomes 22.5 and is returned as 22.
  const float factor = diff_part + level_part;
  const float grown = entry_num * factor;
  const float result = entry_num + grown;
  // Keeps the cast below defined. Too large a result saturates at INT_MAX; too small a one, or
  // NaN, gives INT_MIN.
  if (!(result > static_cast<float>(INT_MIN) && result < static_cast<float>(INT_MAX)))
    return result > 0 ? INT_MAX : INT_MIN;
  return static_cast<int>(result);
}

int StaticEquip::GetQuality(int max_quality, int min_quality) {
  const int r = Between(1, 10000);
  // Chances in 10000 before the limits: quality 6 has 5, 5 has 795, 4 has 700, 3 has 1500, 2 has
  // 2000 and 1 has 5000.
  int q = r <= 5 ? 6 : r <= 800 ? 5 : r <= 1500 ? 4 : r <= 3000 ? 3 : r <= 5000 ? 2 : 1;
  if (q > max_quality) q = max_quality;
  // Applied after the upper limit, so the minimum wins if a template's limits contradict each
  // other.
  if (q < min_quality) q = min_quality;
  return q;
}

StaticEquip::Entry StaticEquip::GetEntryNum(int entype, int runlv_diff, int runlv) {
  // Scales both ends first and rolls between them, so the result is a whole number anywhere in the
  // stretched range, not a scaled roll.
  auto scaled = [&](int low, int high) {
    return Between(GetRandomEntry(static_cast<float>(low), runlv_diff, runlv),
                   GetRandomEntry(static_cast<float>(high), runlv_diff, runlv));
  };
  double value = 0;
  switch (entype) {
    case 4:
    case 15:
      value = scaled(10, 25);
      break;
    case 5:
    case 7:
    case 11:
    case 12:
    case 13:
    case 14:
      // Rolled in tenths: at factor 0 the value lies between 0.4 and 1.3.
      value = scaled(4, 13) / 10.0;
      break;
    case 9:
      value = scaled(2, 5);
      break;
    case 10:
      value = scaled(2, 4);
      break;
    case 16:
    case 18:
      value = scaled(1, 3);
      break;
    case 17:
      value = scaled(3, 15);
      break;
    case 19:
      // The scaled 1 is a threshold here, not a value. At factor 0 the rolls 0 and 1 give 2, a
      // chance of 2 in 100, and higher levels raise that chance.
      value = Between(0, 99) > GetRandomEntry(1, runlv_diff, runlv) ? 1 : 2;
      break;
    case 20:
      value = scaled(2, 20);
      break;
    case 21:
    case 22:
    case 23:
    case 24:
      value = scaled(3, 10);
      break;
    case 25:
      value = scaled(2, 8);
      break;
    case 27:
    case 28:
    case 29:
    case 30:
      value = scaled(3, 8);
      break;
    case 50:
      value = scaled(100, 250);
      break;
    case 100: {
      const int d = Between(0, 99);
      // Out of 100 rolls, 11 give three sockets, 20 give two and 69 give one.
      value = d <= 10 ? 3 : d <= 30 ? 2 : 1;
      break;
    }
    case 101:
      value = 1;
      break;
    // An unlisted code keeps value 0. AddEquip relies on this for template keys without a random
    // part, whose fixed amount then stands alone.
    default:
      break;
  }
  return {entype, value};
}

StaticEquip::Entry StaticEquip::GetEntry(int runlv_diff, int runlv) {
  const int a = Between(0, 999);
  // Out of 1000 rolls, 2 go to the rare pool, 79 to the socket pool, 220 to the economy pool and
  // 699 to the common pool.
  const int code = a <= 1     ? Pick(kRarePool)
                   : a <= 80  ? Pick(kSocketPool)
                   : a <= 300 ? Pick(kEconomyPool)
                              : Pick(kCommonPool);
  return GetEntryNum(code, runlv_diff, runlv);
}

std::optional<Json> StaticEquip::AddEquip(int id, const Json& equipjob, int type, int runlv_diff,
                                          int runlv, int isboss) {
  const auto base = IntField(equipjob, "num");
  const auto max_quality = IntField(equipjob, "max_quality");
  const auto min_quality = IntField(equipjob, "quality");
  const auto num_type = IntField(equipjob, "num_type");
  // `num_type` only picks the bonus on difficulties 2 and 3, so a template without it is still
  // usable on the others.
  const bool needs_kind = runlv_diff == 2 || runlv_diff == 3;
  if (!base || !max_quality || !min_quality || (needs_kind && !num_type)) {
    platform::LogError("StaticEquip: template " + std::to_string(id) + " cannot make an item");
    return std::nullopt;
  }
  if (!core::Tool::Instance) {
    platform::LogError("StaticEquip: no shared services for item " + std::to_string(id));
    return std::nullopt;
  }

  Json record = Json::object();
  record["id"] = id;
  record["lock"] = 0;
  int bonus = 0;
  // The bonus is flat, not scaled by level: a base of 10 with num_type 3 becomes 30 on difficulty
  // 2 and 55 on difficulty 3.
  if (runlv_diff == 2) bonus = *num_type == 3 ? 20 : 4;
  if (runlv_diff == 3) bonus = *num_type == 3 ? 45 : 9;
  record["num"] = *base + bonus;

  int q = GetQuality(*max_quality, *min_quality);
  // Final bosses never drop plain items; gambling may.
  if (q == 1 && isboss == 2 && type == 1) q = 2;
  record["qu"] = q;

  // n sets how many entries the item gets, q how strong the main one is. With q = 5 and a
  // `quality_num` of 1, n is 4: entry "1" plus two draws.
  int n = q;
  if (auto cut = IntField(equipjob, "quality_num")) n = q - *cut;

  // Has to exist before the draws below, as Taken reads it with at().
  record["extra"] = Json::object();
  if (auto sk = equipjob.find("skill"); sk != equipjob.end()) record["sk"] = *sk;

  if (auto spe = equipjob.find("spe"); spe != equipjob.end() && spe->is_object()) {
    for (const auto& [k, s] : spe->items()) {
      if (!s.is_number()) continue;
      const double amount = s.get<double>();
      if (k == "19") {
        record["extra"][k] = amount;
      } else if (k == "100") {
        record["hole"] = Sockets(amount);
      } else if (k == "101") {
        record["suit"] = "";
      } else {
        // The template's amount is added to a normal roll: at factor 0, code 9 rolls 2 to 5, so an
        // amount of 3 gives 5 to 8.
        record["extra"][k] = GetEntryNum(CodeOf(k), runlv_diff, runlv).value + amount;
      }
    }
  }

  if (n >= 2) {
    const int roll =
        Between(GetRandomEntry(30, runlv_diff, runlv), GetRandomEntry(60, runlv_diff, runlv));
    // Each quality step above 1 adds 20. At factor 0 a quality 3 item gets 30 to 60 plus 40, so 70
    // to 100.
    record["extra"]["1"] = static_cast<double>(roll + 20 * (q - 1));
  }

  // `drawn` grows only when an entry is stored; a duplicate code is thrown away and drawn again.
  // Template entries block their codes but do not use up draws. With n of 2 or less nothing is
  // drawn.
  for (int drawn = 0; drawn < n - 2 && AnyCodeFree(record);) {
    const Entry e = GetEntry(runlv_diff, runlv);
    if (Taken(record, e.code)) continue;
    if (e.code == 100) {
      record["hole"] = Sockets(e.value);
    } else if (e.code == 101) {
      record["suit"] = "";
    } else {
      record["extra"][std::to_string(e.code)] = e.value;
    }
    ++drawn;
  }
  return record;
}

std::optional<Json> StaticEquip::ShopPayEquip(const Json& equipjob, int id) {
  const auto base = IntField(equipjob, "num");
  const auto max_quality = IntField(equipjob, "max_quality");
  if (!base || !max_quality) {
    platform::LogError("StaticEquip: template " + std::to_string(id) + " cannot be sold");
    return std::nullopt;
  }
  Json record = Json::object();
  record["id"] = id;
  record["lock"] = 0;
  record["num"] = *base;
  record["qu"] = *max_quality;
  record["extra"] = Json::object();
  if (auto spe = equipjob.find("spe"); spe != equipjob.end() && spe->is_object()) {
    for (const auto& [k, s] : spe->items()) {
      if (!s.is_number()) continue;
      if (k == "100") {
        record["hole"] = Sockets(s.get<double>());
      } else if (k == "101") {
        // Shop items come already fused with their suit.
        record["suit"] = Whole(s).value_or(0);
      } else {
        // Copied without GetEntryNum, so neither level nor luck changes a shop item.
        record["extra"][k] = s.get<double>();
      }
    }
  }
  return record;
}

std::string StaticEquip::GetEquipType(int num) {
  switch (num) {
    case 2:
      return "头盔";
    case 3:
      return "戒指";
    case 4:
      return "主手";
    case 5:
      return "胸甲";
    case 6:
      return "副手";
    default:
      // Slot 1 has no case of its own and lands here, as does a number outside 1 to 6.
      return "鞋子";
  }
}

}  // namespace items
