#include "battle/StaticReward.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "battle/TableValue.h"
#include "core/SaveCaps.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "platform/Node.h"
#include "platform/Store.h"
#include "platform/Widgets.h"

namespace battle {

using core::StaticSave;

namespace {

// `doc` must be a JSON object; a field that is missing or does not convert gives `fallback`.
int Field(const Json& doc, const char* name, int fallback) {
  return StaticSave::ToInt(doc.value(name, Json(fallback))).value_or(fallback);
}

int64_t Field64(const Json& doc, const char* name, int64_t fallback = 0) {
  const Json v = doc.value(name, Json(fallback));
  // Integers are taken directly at 64 bits; other kinds of value go through ToInt.
  if (v.is_number_integer()) return v.get<int64_t>();
  return StaticSave::ToInt(v).value_or(fallback);
}

// a × b, stopping at the 64-bit limits: a save's counters may hold any number.
int64_t MulSat(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_mul_overflow(a, b, &out)) return out;
  // An overflowing product has no zero factor, so equal signs mean it passed the upper limit and
  // unequal signs the lower one.
  return (a < 0) == (b < 0) ? std::numeric_limits<int64_t>::max()
                            : std::numeric_limits<int64_t>::min();
}

}  // namespace

void StaticReward::Advance(Json& save, const std::string& runlv_type, int runlv, int run_diff) {
  const char* lv_field = nullptr;
  const char* diff_field = nullptr;
  int count = 0;
  if (runlv_type == "1") {
    lv_field = "lv", diff_field = "diff", count = kLevels;
  } else if (runlv_type == "2") {
    lv_field = "lv2", diff_field = "diff2", count = kDungeons;
  } else {
    return;
  }
  int lv = Field(save, lv_field, 1);
  int diff = Field(save, diff_field, 1);
  // Both the level and the difficulty must reach the saved position, so repeating an earlier level
  // earns no progress.
  if (runlv >= lv && run_diff >= diff) ++lv;
  // Past the last level the next difficulty opens: finishing level `count` at difficulty 1 saves
  // level 1, difficulty 2.
  if (lv > count && run_diff >= diff) {
    lv = 1;
    ++diff;
  }
  // Difficulty 4 is the last, so finishing it keeps the saved position on its final level.
  if (diff == 5) {
    diff = 4;
    lv = count;
  }
  save[lv_field] = lv;
  save[diff_field] = diff;
}

StaticReward::Pay StaticReward::RunPay(int run_diff, int runlv, int64_t lvnum, int runlv_type,
                                       int exp_per, int money_per) {
  // e = ((diff - 1) * 0.5 + runlv / 20 + 1) * kills * mode, kept exact as a multiple of 1/20
  // so that truncation gives the true value (66 for 1.65 * 40, not 65).
  const int64_t twentieths =
      MulSat(MulSat((int64_t{run_diff} - 1) * 10 + runlv + 20, lvnum), runlv_type);
  // Tripled before dividing, so gold keeps the fraction that exp drops. Difficulty 2, level 3, 41
  // kills and mode 1 make 33 * 41 = 1353 twentieths: 67 exp but 202 gold, not 201.
  const int64_t gold_twentieths = MulSat(3, twentieths);
  Pay pay;
  pay.exp = twentieths / 20;
  pay.gold = gold_twentieths / 20;
  // The divisor is 20 for the twentieths times 100 for the percentage: 1353 at 10 percent gives 6.
  // A positive percentage pays at least 1.
  if (exp_per > 0) pay.exp_bonus = std::max<int64_t>(MulSat(twentieths, exp_per) / 2000, 1);
  if (money_per > 0)
    pay.gold_bonus = std::max<int64_t>(MulSat(gold_twentieths, money_per) / 2000, 1);
  return pay;
}

StaticReward::FullSale StaticReward::OverEquipAdd(Json& save, const Json& over_equip,
                                                  const Json& arrange, const Json& templates) {
  FullSale full;
  if (!over_equip.is_array()) return full;
  const Json arr3 = arrange.is_object() ? arrange.value("arr3", Json::object()) : Json::object();
  const bool auto_sale = arr3.is_object() && Field(arr3, "type", 0) == 1;
  const int sale_quality = arr3.is_object() ? Field(arr3, "num", 0) : 0;
  const int64_t back_num = core::kBackpackCap.Clamp(Field64(save, "back_num", 20));
  if (!save.contains("back") || !save["back"].is_array()) save["back"] = Json::array();
  if (!save.contains("ba") || !save["ba"].is_object()) save["ba"] = Json::object();
  for (const Json& entry : over_equip) {
    if (!entry.is_object()) continue;
    const int type = Field(entry, "type", 0);
    if (type == 1 && entry.contains("id")) {
      const std::string id = TableId(entry["id"]);
      save["ba"][id] = Field64(save["ba"], id.c_str()) + Field64(entry, "num");
    } else if (type == 2 && entry.contains("equip") && entry["equip"].is_object()) {
      const Json& item = entry["equip"];
      const std::string id = item.contains("id") ? TableId(item["id"]) : "";
      const bool priced = templates.is_object() && templates.contains(id) &&
                          templates[id].is_object() && templates[id].contains("money");
      const bool fits = static_cast<int64_t>(save["back"].size()) < back_num;
      // What a full backpack cannot take is sold rather than lost.
      const bool chosen_sale = auto_sale && sale_quality >= Field(item, "qu", 1);
      if (priced && (!fits || chosen_sale)) {
        const int64_t price = Field64(templates[id], "money");
        core::Tool::AddMoney(save, price);
        if (!chosen_sale) {
          ++full.count;
          full.gold = platform::AddSat(full.gold, price);
        }
      } else if (fits) {
        save["back"].push_back(item);
      }
    }
  }
  return full;
}

std::string StaticReward::FullSaleText(const FullSale& sale) {
  if (sale.count == 0) return "";
  return "背包已满，" + std::to_string(sale.count) + "件装备已自动出售，获得金币" +
         std::to_string(sale.gold);
}

int StaticReward::ArtifactNeed(const Json& row, int lv) {
  // The row's own requirement replaces the one based on level; if it does not convert, 15 is used.
  if (row.is_object() && row.contains("lv_num")) return Field(row, "lv_num", 15);
  return core::Tool::GetArtifactExp(lv);
}

std::optional<Json> StaticReward::HolyFragments(Json& save, const Json& artifacts, int a) {
  const std::string id = std::to_string(a);
  if (!artifacts.is_object() || !artifacts.contains(id)) return std::nullopt;
  const Json& row = artifacts[id];
  if (!save.contains("holy") || !save["holy"].is_object()) save["holy"] = Json::object();
  Json& holy = save["holy"];
  const bool owned = holy.contains(id) && holy[id].is_object();
  // At maximum level nothing is added and no loot entry is returned.
  if (owned && Field(holy[id], "lv", 0) >= Field(row, "max_lv", 0)) return std::nullopt;
  // The treasure-hunter's mirror (104) adds a fragment per level.
  const int b =
      holy.contains("104") && holy["104"].is_object() ? Field(holy["104"], "lv", 0) + 1 : 1;
  if (owned) {
    Json& rec = holy[id];
    int lv = Field(rec, "lv", 0);
    int64_t exp = Field64(rec, "exp") + b;
    const int need = ArtifactNeed(row, lv);
    // One call raises at most one level and carries the rest over: with 15 needed, 14 held and 3
    // added, 2 remain.
    if (exp >= need) {
      exp -= need;
      ++lv;
    }
    rec["lv"] = lv;
    rec["exp"] = exp;
  } else {
    // A first find starts at level 0 and is not checked for a level-up, whatever the amount.
    holy[id] = {{"lv", 0}, {"exp", b}};
  }
  return Json{{"type", 3}, {"id", a}, {"num", b}};
}

std::optional<std::string> StaticReward::AchieveKey(const std::string& runlv_type,
                                                    const std::string& runlv, int run_diff,
                                                    int def_user) {
  if (run_diff != 1 && run_diff != 2) return std::nullopt;
  if (def_user < 1 || def_user > 4) return std::nullopt;
  int base = 0;
  if (runlv_type == "1" && runlv == "15") {
    base = 0;  // "1".."8"
  } else if (runlv_type == "2" && runlv == "6") {
    base = 17;  // "18".."25"
  } else {
    return std::nullopt;
  }
  // Each user has two neighbouring keys, one per difficulty: user 3 at difficulty 2 gives "6" in
  // the first group and "23" in the second.
  return std::to_string(base + 2 * (def_user - 1) + run_diff);
}

std::optional<StaticReward::LootLook> StaticReward::Look(const Json& equip, const Json& entry) {
  if (!entry.is_object() || !equip.is_object()) return std::nullopt;
  const auto section = [&equip](const char* name) { return equip.value(name, Json::object()); };
  const int type = TableInt(entry.value("type", Json(0)));
  // Equipment keeps its id inside `equip`, the other types on the entry itself.
  const std::string id =
      TableId(type == 2 ? entry.value("equip", Json::object()).value("id", Json(""))
                        : entry.value("id", Json("")));
  const Json materials = section("20000"), templates = section("1"), artifacts = section("3000");
  const std::string count = TableId(entry.value("num", Json(1)));
  if (type == 1 && materials.contains(id))
    return LootLook{"Img/Bg/b1/" + TableId(materials[id].value("ico", Json(0))), "Img/Bg/EquipBg/1",
                    count, materials[id].value("name", ""), 1};
  if (type == 2 && templates.contains(id)) {
    // A missing quality counts as 1; the number also picks the frame picture.
    const int quality = TableInt(entry["equip"].value("qu", Json(1)));
    return LootLook{"Img/" + TableId(templates[id].value("ico", Json(""))),
                    "Img/Bg/EquipBg/" + std::to_string(quality), "",
                    entry["equip"].value("name", templates[id].value("name", "")), quality};
  }
  if (type == 3 && artifacts.contains(id))
    return LootLook{"Img/Bg/Artifact/" + TableId(artifacts[id].value("ico", Json(1))),
                    "Img/Bg/EquipBg/6", count, artifacts[id].value("name", ""), 6};
  // Reached by unknown types and by ids absent from their table; OverEquip leaves such entries
  // out.
  return std::nullopt;
}

void StaticReward::ShowName(platform::Node* name, const LootLook& look) {
  auto* label = name ? name->Get<platform::Label>() : nullptr;
  if (!label) return;
  label->SetText(look.name);
  platform::Color colour = core::Tool::GetColor(look.quality);
  colour.a = 255;  // a see-through colour loses against its plate
  label->SetColor(colour);
  name->SetShown(true);
}

}  // namespace battle
