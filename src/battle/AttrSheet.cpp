/*
 * Builds the hero's stat sheet as two texts, starting from attack and defence. A helper first
 * gathers a line for each further stat that passes its test, in a fixed order. Those lines are
 * then dealt out alternately to the two texts, so a stat that drops out moves every later line to
 * the other side.
 */
#include "battle/AttrSheet.h"

#include <charconv>
#include <vector>

#include "battle/Attribute.h"
#include "battle/TableValue.h"

namespace battle {

namespace {

// The shortest decimal text that reads back as `value`: 17.5, 20, 0.1.
std::string Real(float value) {
  // Also catches negative zero, which to_chars would write as "-0".
  if (value == 0) return "0";
  char buf[64];
  // Fixed format rules out exponents, and 64 characters hold even the longest float.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf, end) : "0";
}

std::string Real(int value) {
  return std::to_string(value);
}

// The lines of the stats the hero has, in the sheet's order.
std::vector<std::string> Lines(const Attribute& u) {
  std::vector<std::string> out;
  auto percent = [&out](const char* name, auto value, bool on) {
    if (on) out.push_back(std::string("\r\n") + name + Real(value) + "%");
  };
  percent("吸血：", u.att_life, u.att_life > 0);
  percent("致命一击：", u.fatal_att, u.fatal_att > 0);
  percent("碾压攻击：", u.overwhelming, u.overwhelming > 0);
  percent("闪避：", u.dodge, u.dodge > 0);
  percent("治疗效果：", u.treat, u.treat > 0);
  if (u.mf > 0) out.push_back("\r\n" + Real(u.mf) + "%机会取得更好装备");
  // The key's presence decides here, so a stored 0 still gives a line.
  if (u.add_skill.is_object() && u.add_skill.contains("skill_all"))
    out.push_back("\r\n" + Real(TableInt(u.add_skill["skill_all"])) + "所有技能");
  percent("物理伤害减免：", u.reduce, u.reduce > 0);
  const char* const resistances[] = {"闪电抗性：", "火焰抗性：", "冰霜抗性：", "毒素抗性："};
  for (int i = 1; i <= 4; ++i) {
    const float r = u.ResistanceGet(i);
    // Negative resistances are listed too: -10 gives "-10%".
    percent(resistances[i - 1], r, r != 0);
  }
  if (u.gold > 0) out.push_back("\r\n击杀额外获得金币：" + Real(u.gold));
  percent("连击：", u.combo, u.combo > 0);
  const int ordinary[] = {u.ordinary_res1, u.ordinary_res2, u.ordinary_res3, u.ordinary_res4};
  const char* const kinds[] = {"普攻附带闪电伤害：", "普攻附带火焰伤害：", "普攻附带冰霜伤害：",
                               "普攻附带毒素伤害："};
  for (int i = 0; i < 4; ++i) percent(kinds[i], ordinary[i], ordinary[i] != 0);
  if (u.five_neng != 0) out.push_back("\r\n每5回合恢复：" + Real(u.five_neng) + "点魔力");
  return out;
}

}  // namespace

AttrSheet AttrSheet::Of(const Attribute& hero) {
  AttrSheet sheet{"攻击：" + Real(hero.GetMaxAttr(3)), "防御：" + Real(hero.GetMaxAttr(4))};
  bool first = true;
  // Each line brings its own leading line break, so plain appending is enough.
  for (const std::string& line : Lines(hero)) {
    (first ? sheet.text1 : sheet.text2) += line;
    first = !first;
  }
  return sheet;
}

}  // namespace battle
