#include <cmath>

#include "core/Tool.h"
#include "items/ItemValue.h"
#include "items/StaticEquip.h"

namespace items {

namespace {

// What stands before and after the value of each entry code.
struct EntryText {
  int code;
  const char* before;
  const char* after;
};
constexpr EntryText kEntryTexts[] = {
    {1, "+", "%"},
    {4, "+", "魔力"},
    {5, "+", "%致命一击"},
    {6, "+", "%物理伤害减免上限"},
    {7, "+", "%物理伤害减免"},
    {9, "+", "攻击"},
    {10, "+", "防御"},
    {11, "+", "%吸血"},
    {12, "+", "%碾压攻击"},
    {13, "+", "%闪避"},
    {14, "+", "%治疗效果"},
    {15, "+", "生命"},
    {16, "击杀敌人额外获得", "金币"},
    {17, "+", "%机会取得更好装备"},
    {18, "战斗结算时获得的经验", "%"},
    {19, "+", "所有技能(不包括技能上限只有1级)"},
    {20, "战斗结算时获得的金币额外+", "%"},
    {21, "闪电抗性", "%"},
    {22, "火焰抗性", "%"},
    {23, "冰霜抗性", "%"},
    {24, "毒素抗性", "%"},
    {25, "所有抗性", "%"},
    {27, "普攻附带", "%闪电伤害"},
    {28, "普攻附带", "%火焰伤害"},
    {29, "普攻附带", "%冰霜伤害"},
    {30, "普攻附带", "%毒素伤害"},
    {31, "+", "%攻击"},
    {32, "+", "%防御"},
    {33, "+", "%生命"},
    {34, "+", "%魔力"},
    {35, "+", "%最大抗性上限"},
    {36, "每5回合恢复能量+", ""},
    {37, "每5回合恢复生命+", "%"},
    {38, "+", "%最大闪电抗性上限"},
    {39, "+", "%最大火焰抗性上限"},
    {40, "+", "%最大冰霜抗性上限"},
    {41, "+", "%最大毒素抗性上限"},
    {50, "初始金币额外增加", ""},
    {1001, "怪物掉落的宝石,符文和神器碎片数额外加", ""},
    {1002, "强化装备时，强化成功概率", "%"},
};

std::string NameIn(const Json& table, const char* section, const std::string& id) {
  if (!table.is_object() || !table.contains(section) || !table[section].contains(id)) return "";
  const Json& row = table[section][id];
  return row.is_object() && row.contains("name") && row["name"].is_string()
             ? row["name"].get<std::string>()
             : "";
}

}  // namespace

std::string StaticEquip::GetTypeText(int type, double val, const std::string& dec) {
  for (const EntryText& t : kEntryTexts)
    if (t.code == type) return t.before + PlainNumber(val) + t.after + (type == 1 ? dec : "");
  return "";
}

std::string StaticEquip::EquipDecString(int type, int add_type, int add_num, const std::string& id,
                                        const Json& user_table) {
  const std::string a = std::to_string(add_type), b = std::to_string(add_num);
  const std::string skill = NameIn(user_table, "skill", id.empty() ? "0" : id);
  switch (type) {
    case 1:
      return GetTypeText(add_type, add_num, "");
    case 2:
      return "被攻击时" + a + "%概率施展" + b + "级" + skill;
    case 3:
      return "攻击时" + a + "%概率施展" + b + "级" + skill;
    case 4:
      return "拥有（" + b + "级光环）" + skill;
    case 5:
      return "+" + b + skill + "技能等级";
    case 6:
      return "+" + b + NameIn(user_table, "user", id.empty() ? "0" : id) + "所有技能等级";
    default:
      return "";
  }
}

std::string StaticEquip::EquipDecString(int type, int add_type, int add_num,
                                        const std::string& id) {
  const core::Tool* tool = core::Tool::Instance;
  return EquipDecString(type, add_type, add_num, id,
                        tool && tool->userJob ? *tool->userJob : Json::object());
}

}  // namespace items

namespace items {

namespace {

struct Lines {
  const Json& equip;
  const Json& user;
  std::vector<StaticEquip::Line> out;

  void Add(int colour, const std::string& text, int skill = 0, int skill_lv = 0) {
    if (!text.empty()) out.push_back({core::Tool::GetColor(colour, text), skill, skill_lv});
  }
  // A grant's line; kinds 2 to 4 cast or raise a skill, whose description the line offers.
  void Grant(int colour, const std::string& before, const Json& g, const std::string& after,
             int lv_of_skill) {
    const int kind = Whole(Member(g, "type")).value_or(0);
    const std::string id = KeyOf(Member(g, "id"));
    const std::string text =
        StaticEquip::EquipDecString(kind, Whole(Member(g, "add_type")).value_or(0),
                                    Whole(Member(g, "add_num")).value_or(0), id, user);
    if (text.empty()) return;
    const bool skill = kind >= 2 && kind <= 4;
    Add(colour, before + text + after, skill ? IdOf(Json(id)) : 0, skill ? lv_of_skill : 0);
  }

  void Sockets(const Json& hole, int slot) {
    std::string runes;
    for (const auto& [key, value] : hole.items())
      if (IdOf(value) > 15)
        runes += Member(Member(Member(equip, "20000"), KeyOf(value)), "name").is_string()
                     ? Member(Member(equip, "20000"), KeyOf(value))["name"].get<std::string>()
                     : "";
    const Json& word = Member(Member(equip, "3"), SocketKey(hole));
    bool active = false;
    for (const Json& s : Member(word, "type")) active = active || Whole(s) == slot;
    if (active) runes.append("(").append(KeyOf(Member(word, "name"))).append(")");
    Add(6, runes);
    if (active) {
      for (const Json& g : Member(word, "describe")) Grant(6, "", g, "(符文之语)", 0);
    } else {
      for (const auto& [key, value] : hole.items()) {
        const Json& text = Member(Member(Member(equip, "20000"), KeyOf(value)), "describe");
        if (text.is_string()) Add(9, text.get<std::string>() + "(孔)");
      }
    }
    Add(9, std::to_string(hole.size()) + "孔");
  }

  void Suit(const std::string& suit, const Json& worn) {
    if (suit.empty()) return Add(8, "可融合");
    const Json& row = Member(Member(equip, "2"), suit);
    if (!row.is_object()) return;
    Add(8, KeyOf(Member(row, "name")));
    int pieces = 0;
    if (worn.is_object())
      for (const auto& [slot, item] : worn.items()) pieces += KeyOf(Member(item, "suit")) == suit;
    for (const Json& level : Member(row, "lv")) {
      const int need = Whole(Member(level, "num")).value_or(0);
      Grant(pieces < need ? 10 : 8, std::string("(").append(std::to_string(need)).append("件)"),
            level, "", Whole(Member(level, "add_num")).value_or(0));
    }
  }
};

}  // namespace

std::optional<StaticEquip::Described> StaticEquip::DecEquipRun(const Json& eq, int lv,
                                                               const Json& worn,
                                                               const Json& equip_table,
                                                               const Json& user_table) {
  const Json& templ = Member(Member(equip_table, "1"), KeyOf(Member(eq, "id")));
  if (!templ.is_object()) return std::nullopt;
  const int slot = Whole(Member(templ, "type")).value_or(0);
  const int num_type = Whole(Member(templ, "num_type")).value_or(0);
  Described d;
  d.name = core::Tool::GetColor(Whole(Member(eq, "qu")).value_or(1),
                                KeyOf(Member(templ, "name")) + "(" + GetEquipType(slot) + ")");
  Lines lines{equip_table, user_table, {}};
  const int n = static_cast<int>(BaseValue(eq, templ));
  const std::string base = num_type == 2 ? "基础防御" : num_type == 3 ? "基础生命" : "基础攻击";
  const int k = UpEquipAttribute(n, lv, num_type);
  lines.out.push_back({"(主属性)" + base + ":" + std::to_string(n) +
                       (k >= 1 ? core::Tool::GetColor(8, "(+" + std::to_string(k) + ")") : "")});
  for (const auto& [code, value] : Member(eq, "extra").items())
    if (value.is_number()) lines.Add(7, GetTypeText(IdOf(Json(code)), value.get<double>(), base));
  for (const auto& [id, g] : Member(eq, "sk").items()) {
    const int kind = Whole(Member(g, "type")).value_or(0);
    const int level = Whole(Member(g, "lv")).value_or(0);
    const bool skill = kind >= 2 && kind <= 4;
    lines.Add(5, EquipDecString(kind, Whole(Member(g, "num")).value_or(0), level, id, user_table),
              skill ? IdOf(Json(id)) : 0, skill ? level : 0);
  }
  if (const Json& hole = Member(eq, "hole"); hole.is_object()) lines.Sockets(hole, slot);
  if (eq.is_object() && eq.contains("suit")) lines.Suit(KeyOf(eq["suit"]), worn);
  d.lines = std::move(lines.out);
  return d;
}

}  // namespace items
