#include <algorithm>
#include <cmath>
#include <map>

#include "core/Tool.h"
#include "items/ItemValue.h"
#include "items/StaticEquip.h"
#include "platform/Log.h"

namespace items {

namespace {

using Grant = StaticEquip::Grant;

// Nearest whole number, halves to even: the one-decimal entries apply their rounded value.
int Rounded(const Json& v) {
  const double r = std::nearbyint(v.is_number() ? v.get<double>() : 0.0);
  return r >= INT_MAX ? INT_MAX : r <= INT_MIN ? INT_MIN : static_cast<int>(r);
}

// The tables every grant is checked against before it is handed out.
struct Tables {
  const Json& equip;
  const Json& user;

  // False, logged, for a grant whose skill or hero is missing: that grant alone is skipped.
  // Kinds other than 1..6 give nothing.
  bool Knows(const Grant& g) const {
    if (g.kind == 1) return true;
    if (g.kind < 2 || g.kind > 6) return false;
    const char* section = g.kind == 6 ? "user" : "skill";
    if (Member(user, section).contains(std::to_string(g.id))) return true;
    platform::LogError("equipment grant of kind " + std::to_string(g.kind) + " names no " +
                       section + " " + std::to_string(g.id));
    return false;
  }
};

// A grant of a runeword's `describe` or a suit level: {type, add_type, add_num, [id]}.
Grant FromTable(const Json& row, int source, bool suit) {
  return {source,
          suit,
          Whole(Member(row, "type")).value_or(0),
          Whole(Member(row, "add_type")).value_or(0),
          Whole(Member(row, "add_num")).value_or(0),
          IdOf(Member(row, "id"))};
}

class Collector {
 public:
  explicit Collector(const Tables& tables) : tables_(tables) {}

  void Item(const Json& item, int lv) {
    const std::string id = KeyOf(Member(item, "id"));
    const Json& templ = Member(Member(tables_.equip, "1"), id);
    if (!templ.is_object()) {
      platform::LogError("worn item " + id + " has no template");
      return;
    }
    const int source = IdOf(Json(id));
    Base(item, templ, lv, source);
    for (const auto& [code, value] : Member(item, "extra").items())
      if (code != "1") Add({source, false, 1, IdOf(Json(code)), Rounded(value), 0});
    for (const auto& [skill, g] : Member(item, "sk").items())
      Add({source, false, Whole(Member(g, "type")).value_or(0), Whole(Member(g, "num")).value_or(0),
           Whole(Member(g, "lv")).value_or(0), IdOf(Json(skill))});
    if (const Json& hole = Member(item, "hole"); hole.is_object()) Sockets(hole, source);
    if (const std::string suit = KeyOf(Member(item, "suit")); !suit.empty()) ++suits_[suit];
  }

  void Suits() {
    for (const auto& [suit, worn] : suits_) {
      const Json& row = Member(Member(tables_.equip, "2"), suit);
      if (!row.is_object()) {
        platform::LogError("worn suit " + suit + " is not in the suit table");
        continue;
      }
      for (const Json& level : Member(row, "lv"))
        if (worn >= Whole(Member(level, "num")).value_or(INT_MAX))
          Add(FromTable(level, IdOf(Json(suit)), true));
    }
  }

  std::vector<Grant> grants;

 private:
  void Add(const Grant& g) {
    if (tables_.Knows(g)) grants.push_back(g);
  }

  void Base(const Json& item, const Json& templ, int lv, int source) {
    const int num_type = Whole(Member(templ, "num_type")).value_or(0);
    float v = BaseValue(item, templ);
    v += static_cast<float>(StaticEquip::UpEquipAttribute(static_cast<int>(v), lv, num_type));
    const int code = num_type == 1 ? 9 : num_type == 2 ? 10 : num_type == 3 ? 15 : 0;
    if (code != 0) Add({source, false, 1, code, static_cast<int>(v), 0});
  }

  // A runeword gives its grants and nothing else; otherwise each socketed piece its stat.
  void Sockets(const Json& hole, int source) {
    const Json& word = Member(Member(tables_.equip, "3"), SocketKey(hole));
    if (const Json& grants = Member(word, "describe"); grants.is_array()) {
      for (const Json& g : grants) Add(FromTable(g, source, false));
      return;
    }
    for (const auto& [slot, value] : hole.items()) {
      const std::string material = KeyOf(value);
      if (material.empty()) continue;
      const Json& row = Member(Member(tables_.equip, "20000"), material);
      if (!row.is_object()) {
        platform::LogError("socketed material " + material + " is not in the material table");
        continue;
      }
      Add({source, false, 1, Whole(Member(row, "add_type")).value_or(0),
           Whole(Member(row, "add_num")).value_or(0), 0});
    }
  }

  const Tables& tables_;
  std::map<std::string, int> suits_;
};

}  // namespace

int StaticEquip::UpEquipAttribute(int num, int lv, int num_type) {
  if (lv < 1) return 0;
  constexpr int64_t kPerLevel = 10;  // percent of the base per level
  const int64_t b = int64_t{num} * lv * kPerLevel / 100;
  const int64_t floor = num_type == 3 ? int64_t{lv} * 5 : lv;
  return static_cast<int>(std::clamp<int64_t>(std::max(b, floor), INT_MIN, INT_MAX));
}

std::vector<StaticEquip::Grant> StaticEquip::SaveEquipUser(const Json& account, int type,
                                                           const Json& equip_table,
                                                           const Json& user_table) {
  const Tables tables{equip_table, user_table};
  Collector c(tables);
  const Json& worn = Member(account, type == 2 ? "mer_equip" : "equip");
  const Json& levels = Member(account, type == 2 ? "mer_equip_lv" : "equip_lv");
  if (!worn.is_object()) return {};
  for (const auto& [slot, item] : worn.items())
    if (item.is_object()) c.Item(item, Whole(Member(levels, slot)).value_or(0));
  c.Suits();
  return c.grants;
}

std::vector<StaticEquip::Grant> StaticEquip::SaveEquipUser(const Json& account, int type) {
  const core::Tool* tool = core::Tool::Instance;
  if (!tool || !tool->equipJob || !tool->userJob) return {};
  return SaveEquipUser(account, type, *tool->equipJob, *tool->userJob);
}

}  // namespace items
