// A run on level 5 killed with SIGKILL while enemies' skills cool down comes back with every
// enemy skill's cooldown, as the live run showed it.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GameProcess.h"
#include "SkillSave.h"
#include "TestWorld.h"
#include "platform/Json.h"
#include "platform/Store.h"

namespace {

using platform::Json;

const char* const kPlaces[] = {"Y1", "Y2", "Y3", "Y4", "Boss"};

Json Parse(const std::string& text) {
  return Json::parse(text, nullptr, false);
}

// Place -> the cooldowns its kept enemy's skills have left.
Json KeptCooldowns(const std::string& slots_text) {
  const Json slots = Parse(slots_text);
  Json out = Json::object();
  for (const char* place : kPlaces)
    if (slots.is_object() && slots.contains(place) && slots[place].contains("enemy"))
      out[place] = slots[place]["enemy"].value("cooling", Json::object());
  return out;
}

// A skill that fired and has counted down since: every enemy active cools down 3 turns or more.
bool CountingDown(const Json& kept) {
  for (const auto& [place, cooling] : kept.items())
    for (const auto& [id, turns] : cooling.items())
      if (turns == 1 || turns == 2) return true;
  return false;
}

// What the player sees of the enemies' skills: each place's icons with their turns left.
std::vector<Json> Shown(GameProcess& game) {
  std::vector<Json> trees;
  for (const char* place : kPlaces)
    trees.push_back(Parse(game.Ask(std::string("tree ") + place + "/Enemy/Buffs")));
  return trees;
}

std::string EnterLevelFive() {
  Json save = SkilledSave();
  save["lv"] = 5;
  return "frames 10\nsetstr user_system " + save.dump() + "\nsetstr skillauto " + kSkilledAuto +
         "\nsetint automatic2 0\ntap Home/Start\nframes 5\ntap LvFl/Btns/Image1\nframes 5\n"
         "tap Lv/Bg/LvNum/5\nframes 30\n";
}

TEST(EnemySkillResume, KilledMidRunComesBackWithEveryEnemySkillsCooldown) {
  TempData dir;
  const std::string file = dir.Root() + "/save.db";
  const std::vector<std::string> args{"--seed", "5", "--store", file};

  std::vector<Json> shown;
  Json live;
  {
    GameProcess game(args);
    ASSERT_TRUE(game.Started());
    std::istringstream enter(EnterLevelFive());
    for (std::string line; std::getline(enter, line);) game.Send(line);
    ASSERT_EQ(game.Ask("scene"), "Att");
    ASSERT_EQ(game.Ask("str runlv"), "5");
    game.Send("setint automatic 1");
    bool cooling = false;
    for (int turn = 0; turn < 200 && !cooling; ++turn) {
      game.Send("frames 20");
      ASSERT_EQ(game.Ask("int isrun"), "1") << "the run ended before an enemy used a skill";
      cooling = CountingDown(KeptCooldowns(game.Ask("str slots")));
    }
    ASSERT_TRUE(cooling) << "no enemy skill counting down in 200 steps";
    game.Send("frames 7");
    ASSERT_EQ(game.Ask("int isrun"), "1");
    shown = Shown(game);
    live = KeptCooldowns(game.Ask("str slots"));
    ASSERT_TRUE(game.Kill());
  }
  {
    std::unique_ptr<platform::Store> store = platform::OpenSqliteStore(file);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(KeptCooldowns(store->GetString("slots")), live) << "the store holds the live run";
  }
  // Twice: a resume keeps what it got back for the next one.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("restart " + std::to_string(round));
    GameProcess game(args);
    ASSERT_TRUE(game.Started());
    game.Send("frames 10");
    ASSERT_EQ(game.Ask("scene"), "Att");
    ASSERT_EQ(game.Ask("int isrun"), "1");
    const std::vector<Json> again = Shown(game);
    for (size_t i = 0; i < shown.size(); ++i)
      EXPECT_EQ(again[i], shown[i]) << kPlaces[i] << ": " << again[i].dump();
    EXPECT_EQ(KeptCooldowns(game.Ask("str slots")), live);
    ASSERT_TRUE(game.Kill());
  }
}

}  // namespace
