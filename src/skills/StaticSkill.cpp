#include "skills/StaticSkill.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "battle/Attribute.h"
#include "battle/StaticRun.h"

namespace skills {

using battle::SkillBook;
using battle::SkillDef;

namespace {

// Five ids per hero, in the order of kHeroOrder. HeroSkills cuts the list by position, so an id
// moved into another group of five changes its hero.
constexpr std::array<int, 20> kClassSkills = {1,  2,  10, 14, 69, 3,  19, 27, 29, 71,
                                              25, 39, 42, 46, 40, 52, 53, 55, 63, 73};
// The hero whose five skills each quarter of the list holds.
constexpr std::array<int, 4> kHeroOrder = {1, 2, 4, 3};

// The aim markers of the battle scene: one per enemy slot and the boss's.
const char* const kMarkers[] = {"Y1/Enemy/Mz", "Y2/Enemy/Mz", "Y3/Enemy/Mz", "Y4/Enemy/Mz",
                                "Boss/Enemy/Mz"};

template <typename T>
std::string Shortest(T value) {
  if (value == 0) return "0";  // and never "-0"
  // Fixed notation spells out every digit, and the largest double has 309 of them before the
  // point, so the buffer has to be this long.
  char buf[512];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf, end) : "0";
}

void Replace(std::string& text, char letter, const std::string& with) {
  for (size_t at = text.find(letter); at != std::string::npos; at = text.find(letter, at)) {
    text.replace(at, 1, with);
    // Stepping past the inserted text keeps a letter inside it from being replaced again, which
    // could otherwise go on without end.
    at += with.size();
  }
}

void Replace(std::string& text, char letter, std::optional<float> with) {
  // Without a value the letter stays in the text as it is.
  if (with) Replace(text, letter, StaticSkill::NumText(*with));
}

// Removes every step "（每级+B…）" of an offer text.
void DropSteps(std::string& text) {
  static const std::string open = "（每级+B", close = "）";
  for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    const size_t end = text.find(close, at + open.size());
    if (end == std::string::npos) return;
    text.erase(at, end + close.size() - at);
  }
}

// `describe` with the values of level `level`.
std::string AtLevel(const SkillDef& skill, int level) {
  std::string text = skill.describe;
  Replace(text, 'A', skill.Num(level));
  Replace(text, 'C', skill.ShownNumC(level));
  Replace(text, 'E', skill.ShownNumE(level));
  return text;
}

}  // namespace

float StaticSkill::LevelNum(float num, float num_lv, int level) {
  return battle::Attribute::LevelValue(num, num_lv, level);
}

int StaticSkill::Whole(float value) {
  return battle::StaticRun::TruncSat(value);
}

SkillFamily StaticSkill::Family(int id) {
  // Has to come before the ranges: the class ids also lie between 1 and 99 and would otherwise
  // count as kAttribute.
  if (std::find(kClassSkills.begin(), kClassSkills.end(), id) != kClassSkills.end())
    return SkillFamily::kClass;
  if (id >= 300 && id < 400) return SkillFamily::kRun;
  if (id >= 500 && id < 600) return SkillFamily::kItem;
  if (id >= 1 && id < 100) return SkillFamily::kAttribute;
  return SkillFamily::kNone;
}

std::span<const int> StaticSkill::GetUserSkill() {
  return kClassSkills;
}

std::span<const int> StaticSkill::HeroSkills(int hero) {
  auto it = std::find(kHeroOrder.begin(), kHeroOrder.end(), hero);
  if (it == kHeroOrder.end()) return {};
  // Hero 4 stands at index 2 of kHeroOrder and so gets the entries from 10 on: 25, 39, 42, 46 and
  // 40.
  return std::span<const int>(kClassSkills).subspan((it - kHeroOrder.begin()) * 5, 5);
}

float StaticSkill::GetMaxSkillNum(int id, int level, const SkillBook& book) {
  const SkillDef* skill = book.Find(id);
  return skill ? skill->Num(level) : 0.0f;
}

float StaticSkill::GetTalNum(int id, int level, const SkillBook& book) {
  return GetMaxSkillNum(id, level, book);
}

StaticSkill::TalNums StaticSkill::GetTalNumJob(int id, int level, const SkillBook& book) {
  const SkillDef* skill = book.Find(id);
  if (!skill) return {};
  return {skill->Num(level), skill->ShownNumC(level).value_or(0.0f),
          skill->ShownNumE(level).value_or(0.0f)};
}

std::string StaticSkill::SkillDes(const SkillDef& skill, int level, int type) {
  switch (type) {
    case 1:
      return AtLevel(skill, level);
    case 2: {
      std::string text = skill.describe2;
      // A skill that does not grow says so by showing no step: "1倍", not "1（每级+0）倍".
      if (skill.num_lv == 0) DropSteps(text);
      Replace(text, 'A', NumText(skill.num));
      Replace(text, 'B', NumText(skill.num_lv));
      Replace(text, 'C', skill.ShownNumC(level));
      return text;
    }
    case 3:
      if (level <= 0) return AtLevel(skill, 1);
      return "当前等级 " + AtLevel(skill, level) + "\r\n下一级  <color=#2DAA44>" +
             AtLevel(skill, level + 1) + "</color>";
    default:
      return "";
  }
}

std::string StaticSkill::NumText(float value) {
  return Shortest(value);
}

std::string StaticSkill::NumText(double value) {
  return Shortest(value);
}

void StaticSkill::DesZx(platform::Node& scene, int type) {
  for (const char* path : kMarkers)
    if (platform::Node* marker = scene.FindOrNull(path)) marker->SetShown(type != 2);
}

}  // namespace skills
