// A player in the game binary on level 5: an enemy's skill fires and its icon counts down, the
// details panel tells what that enemy and the mercenary can do, and a passive run skill taken
// between waves raises the stat bar by its amount.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "GameProcess.h"
#include "PassivePlayer.h"
#include "SkillSave.h"
#include "platform/Json.h"

namespace {

using platform::Json;

// The text of the first label at or under `node`.
std::string TextIn(const Json& node) {
  if (node.contains("text")) return node["text"].get<std::string>();
  for (const Json& c : node.value("children", Json::array()))
    if (std::string t = TextIn(c); !t.empty()) return t;
  return "";
}

Json Child(const Json& node, const std::string& name) {
  for (const Json& c : node.value("children", Json::array()))
    if (c.value("name", "") == name) return c;
  return nullptr;
}

class Reader {
 public:
  explicit Reader(PassivePlayer& player) : p_(player) {}

  // The icon of `slot`'s enemy whose cooldown is running, as {id, turns left}; {"", ""} if none.
  std::pair<std::string, std::string> CoolingIcon(const std::string& slot) {
    for (const Json& icon : p_.Tree(slot + "/Enemy/Buffs").value("children", Json::array())) {
      const Json num = Child(icon, "Num");
      if (icon.value("shown", true) && num.is_object() && !TextIn(num).empty())
        return {icon.value("name", ""), TextIn(num)};
    }
    return {"", ""};
  }

  // Opens the panel with `button`, lets `read` check it and closes it again.
  template <class Read>
  void Panel(const std::string& button, Read read) {
    p_.Tap(button);
    ASSERT_TRUE(p_.Shown("EnemyDes")) << button;
    read(p_.Tree("EnemyDes"));
    p_.Tap("EnemyDes/Close");
    EXPECT_FALSE(p_.Shown("EnemyDes"));
  }

  // The first shown enemy with a skill cooling down read in the panel; false when none is.
  bool ReadCoolingEnemy() {
    for (const char* s : {"Y1", "Y2", "Y3", "Y4"}) {
      const std::string slot = s;
      if (!p_.Shown(slot + "/Enemy")) continue;
      // Named, not bound: a lambda may not capture a structured binding in every compiler.
      const auto cooling = CoolingIcon(slot);
      const std::string& id = cooling.first;
      const std::string& left = cooling.second;
      if (id.empty()) continue;
      bool listed = false;
      const std::string name = TextIn(p_.Tree(slot + "/Enemy/Name"));
      Panel(slot + "/Enemy/Info", [&](const Json& panel) {
        const Json skill = Child(Child(panel, "Skills"), id);
        if (!skill.is_object()) return;  // a buff's countdown, not one of its skills
        listed = true;
        EXPECT_EQ(TextIn(Child(panel, "Name")), name);
        EXPECT_FALSE(TextIn(Child(skill, "Name")).empty());
        EXPECT_FALSE(TextIn(Child(skill, "Des")).empty());
        EXPECT_EQ(TextIn(Child(skill, "Cd")), "冷却中：" + left + "回合") << "skill " << id;
      });
      if (listed) return true;
    }
    return false;
  }

  // The mercenary's panel lists each skill of its card, named and described.
  void ReadMercenary() {
    const Json slots = p_.Tree("Users/Mer/Call/Skills").value("children", Json::array());
    ASSERT_FALSE(slots.empty()) << "the mercenary holds a skill";
    Panel("Users/Mer", [&](const Json& panel) {
      EXPECT_EQ(TextIn(Child(panel, "Kind")), "同伴");
      EXPECT_EQ(TextIn(Child(panel, "Name")), TextIn(p_.Tree("Users/Mer/Call/Name")));
      const Json listed = Child(panel, "Skills");
      EXPECT_EQ(listed.value("children", Json::array()).size(), slots.size());
      for (const Json& slot : slots) {
        const Json skill = Child(listed, slot.value("name", ""));
        ASSERT_TRUE(skill.is_object()) << "skill " << slot.value("name", "");
        EXPECT_FALSE(TextIn(Child(skill, "Name")).empty());
        EXPECT_FALSE(TextIn(Child(skill, "Des")).empty());
      }
    });
  }

 private:
  PassivePlayer& p_;
};

TEST(EnemyJourney, OnLevelFiveAnEnemysSkillCoolsIsReadInItsPanelAndAPassiveGrowsTheBar) {
  for (const char* seed : {"5", "11"}) {
    SCOPED_TRACE(std::string("seed ") + seed);
    GameProcess game({"--seed", seed});
    ASSERT_TRUE(game.Started());
    Json save = SkilledSave();
    save["lv"] = 5;
    save["user"]["1"]["def"] = 3000;  // the hero outlives the enemies' turns
    save["def_sk"] = Json::object();
    save["sk"] = Json::object();
    std::istringstream enter(EnterOrdinaryLevel(save, "5"));
    for (std::string line; std::getline(enter, line);) game.Send(line);
    ASSERT_EQ(game.Ask("scene"), "Att");
    ASSERT_EQ(game.Ask("str runlv"), "5");
    game.Send("setint max_skill 20");
    PassivePlayer p(game);
    Reader reader(p);
    bool read = false;
    for (int step = 0; step < 2000 && (!read || p.taken < 1); ++step) {
      p.Step();
      ASSERT_EQ(game.Ask("int isrun"), "1") << "the run ended at step " << step;
      if (!read && reader.ReadCoolingEnemy()) {
        read = true;
        ASSERT_NO_FATAL_FAILURE(reader.ReadMercenary());
      }
      if (testing::Test::HasFatalFailure()) return;
    }
    EXPECT_TRUE(read) << "no enemy skill counting down";
    EXPECT_GE(p.taken, 1) << "no card of 309 or 310 taken";
  }
}

}  // namespace
