// A hero with learned class skills and run skills plays a whole automatic run of level 1 in the
// game binary, and automatic play really casts them: cooldowns start and energy goes.
#include <gtest/gtest.h>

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

// One automatic turn as the script saw it afterwards.
struct Turn {
  Json skill, bar;
  int neng = 0;
  bool run_on = false;
};

std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int Cooldown(const Json& skill, const std::string& id) {
  return skill.is_object() && skill.contains(id) ? skill[id].value("num", 0) : 0;
}

std::string SlotText(const Json& slot, const std::string& child) {
  for (const Json& c : slot.value("children", Json::array()))
    if (c.value("name", std::string()) == child) return c.value("text", std::string());
  return "";
}

TEST(SkillJourney, AutomaticPlayCastsTheHerosSkillsThroughAWholeRun) {
  std::string script = EnterLevelOne(SkilledSave()) + "scene\nint neng\nsetint automatic 1\n";
  for (int i = 0; i < kTurns; ++i)
    script += "frames 40\nstr skill\ntree Bottom/SkillBtn/Skills\nint neng\nint isrun\n";
  script += "text GameOver/Top\n";
  int status = -1;
  const std::vector<std::string> lines = Lines(RunGame(script, &status));
  ASSERT_EQ(status, 0);
  ASSERT_EQ(lines.size(), 2u + 4u * kTurns + 1u);
  ASSERT_EQ(lines[0], "Att");
  std::vector<Turn> turns;
  for (int i = 0; i < kTurns; ++i) {
    const auto at = lines.begin() + 2 + 4 * i;
    turns.push_back({Json::parse(at[0], nullptr, false), Json::parse(at[1], nullptr, false),
                     std::stoi(at[2]), at[3] == "1"});
  }

  const Json cast = Json::parse(kSkilledAuto);
  std::set<std::string> started;
  int neng = std::stoi(lines[1]);
  int casts_that_cost = 0, cooling_shown = 0;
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
    for (const Json& slot : t.bar.value("children", Json::array())) {
      const int left = Cooldown(t.skill, slot.value("name", std::string()));
      if (left <= 0) continue;
      EXPECT_EQ(SlotText(slot, "Num"), std::to_string(left)) << slot.dump();
      ++cooling_shown;
    }
    neng = t.neng;
    before = &t.skill;
  }
  EXPECT_EQ(started.size(), cast.size()) << "every skill automatic play may cast was cast";
  EXPECT_GE(casts_that_cost, static_cast<int>(cast.size())) << "casts spend energy";
  EXPECT_GT(cooling_shown, 0);
  EXPECT_FALSE(turns.back().run_on) << "the run ended within " << kTurns << " turns";
  EXPECT_EQ(lines.back(), "成功");
}

}  // namespace
