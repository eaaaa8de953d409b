// A hero with learned class skills and run skills plays a whole automatic run of level 1 in the
// game binary, and automatic play really casts them: cooldowns start, energy goes, a skill's buff
// sits on the hero's row and the enemies take the skills' kinds of damage.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RunGame.h"
#include "SkillSave.h"
#include "platform/Json.h"

namespace {

using platform::Json;

constexpr int kTurns = 220;
// What the script reads after every automatic turn, in this order.
const char* const kAfterTurn[] = {"str skill", "tree Bottom/SkillBtn/Skills",
                                  "int neng",  "int isrun",
                                  "str buffs", "tree Bottom/UserBuff",
                                  "tree Y1",   "tree Y2",
                                  "tree Y3",   "tree Y4",
                                  "tree Boss", "tree FloatTexts"};
constexpr size_t kPerTurn = std::size(kAfterTurn);
// Damage texts by kind: the colour the battle gives the kind of the run skills on the bar.
const char* const kLightning = "<color=#FFF500>-";  // 339
const char* const kPoison = "<color=#4B8040>-";     // 305's cloud

// One automatic turn as the script saw it afterwards.
struct Turn {
  Json skill, bar;
  int neng = 0;
  bool run_on = false;
  Json buffs, buff_row;
  std::vector<Json> enemies;
  // The layer the floating damage texts are drawn in, above every unit.
  Json texts;
};

std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

Json Parse(const std::string& text) {
  return Json::parse(text, nullptr, false);
}

int Cooldown(const Json& skill, const std::string& id) {
  return skill.is_object() && skill.contains(id) ? skill[id].value("num", 0) : 0;
}

const Json& Children(const Json& node) {
  static const Json none = Json::array();
  return node.is_object() && node.contains("children") ? node["children"] : none;
}

std::string Name(const Json& node) {
  return node.value("name", std::string());
}

std::string ChildText(const Json& node, const std::string& child) {
  for (const Json& c : Children(node))
    if (Name(c) == child) return c.value("text", std::string());
  return "";
}

// Every node of a tree, depth first.
void Walk(const Json& node, const std::function<void(const Json&)>& visit) {
  visit(node);
  for (const Json& c : Children(node)) Walk(c, visit);
}

TEST(SkillJourney, AutomaticPlayCastsTheHerosSkillsThroughAWholeRun) {
  std::string script = EnterLevelOne(SkilledSave()) + "scene\nint neng\nsetint automatic 1\n";
  for (int i = 0; i < kTurns; ++i) {
    script += "frames 40\n";
    for (const char* ask : kAfterTurn) script += std::string(ask) + "\n";
  }
  script += "text GameOver/Top\n";
  int status = -1;
  const std::vector<std::string> lines = Lines(RunGame(script, &status));
  ASSERT_EQ(status, 0);
  ASSERT_EQ(lines.size(), 2u + kPerTurn * kTurns + 1u);
  ASSERT_EQ(lines[0], "Att");
  std::vector<Turn> turns;
  for (int i = 0; i < kTurns; ++i) {
    const auto at = lines.begin() + 2 + static_cast<long>(kPerTurn) * i;
    turns.push_back({Parse(at[0]),
                     Parse(at[1]),
                     std::stoi(at[2]),
                     at[3] == "1",
                     Parse(at[4]),
                     Parse(at[5]),
                     {Parse(at[6]), Parse(at[7]), Parse(at[8]), Parse(at[9]), Parse(at[10])},
                     Parse(at[11])});
  }

  const Json cast = Json::parse(kSkilledAuto);
  std::set<std::string> started, buffs_on_row, debuffs;
  int neng = std::stoi(lines[1]);
  int casts_that_cost = 0, cooling_shown = 0, lightning = 0, poison = 0;
  const Json* before = nullptr;
  for (const Turn& t : turns) {
    if (!t.run_on) break;
    for (const auto& [id, on] : cast.items()) {
      // A cooldown that starts (or restarts) on this turn is a cast on this turn.
      if (Cooldown(t.skill, id) > (before ? Cooldown(*before, id) : 0)) {
        started.insert(id);
        casts_that_cost += t.neng < neng;
      }
    }
    // The bar shows each slot's cooldown as the store keeps it.
    for (const Json& slot : Children(t.bar)) {
      const int left = Cooldown(t.skill, Name(slot));
      if (left <= 0) continue;
      EXPECT_EQ(ChildText(slot, "Num"), std::to_string(left)) << slot.dump();
      ++cooling_shown;
    }
    // A kept buff is on the hero's row under its id.
    for (const Json& icon : Children(t.buff_row)) {
      if (t.buffs.is_object() && t.buffs.contains(Name(icon))) buffs_on_row.insert(Name(icon));
    }
    // The player's side takes only physical hits on level 1, so these kinds are the skills'.
    Walk(t.texts, [&](const Json& n) {
      const std::string text = n.value("text", std::string());
      if (Name(n) == "AttText") {
        lightning += text.rfind(kLightning, 0) == 0;
        poison += text.rfind(kPoison, 0) == 0;
      }
    });
    for (const Json& enemy : t.enemies) {
      Walk(enemy, [&](const Json& n) {
        if (Name(n) == "DeBuff")
          for (const Json& icon : Children(n)) debuffs.insert(Name(icon));
      });
    }
    neng = t.neng;
    before = &t.skill;
  }
  EXPECT_EQ(started.size(), cast.size()) << "every skill automatic play may cast was cast";
  EXPECT_GE(casts_that_cost, static_cast<int>(cast.size())) << "casts spend energy";
  EXPECT_GT(cooling_shown, 0);
  EXPECT_TRUE(buffs_on_row.count("14")) << "the war cry's buff on the hero's row";
  EXPECT_GT(lightning, 0) << "lightning damage on an enemy";
  EXPECT_GT(poison, 0) << "poison damage on an enemy";
  EXPECT_TRUE(debuffs.count("339") || debuffs.count("305")) << "a run skill's mark on an enemy";
  EXPECT_FALSE(turns.back().run_on) << "the run ended within " << kTurns << " turns";
  EXPECT_EQ(lines.back(), "成功");
}

}  // namespace
