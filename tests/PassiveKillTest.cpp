// A run whose hero holds passive auras, talent skills and features, killed with SIGKILL in the
// middle of a turn and started again on the same save file: the hero's stored stats, its `tal`
// the stat bar and the scene's auras are what they were.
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

const char* const kKeys[] = {
    "att",         "def",       "max_life",      "add_max_life", "max_neng",
    "add_att",     "add_def",   "life",          "neng",         "shield",
    "dodge",       "reduce",    "att_per",       "def_per",      "life_per",
    "neng_per",    "five_life", "resistance1",   "resistance2",  "resistance3",
    "resistance4", "treat",     "ordinary_res2", "tal",          "skill"};

// A warrior with feature 10, the talent auras 56 and 68 from his tree, and the passive auras 55,
// 347 and 350 with passive 309 in his run loadout.
Json AuraSave() {
  Json save = SkilledSave();
  save["user"]["1"]["fea"] = Json::array({1, 10});
  save["user"]["1"]["sk"] = {{"1", 3}, {"56", 2}, {"68", 3}};
  save["def_sk"] = {{"1", 55}, {"2", 347}, {"3", 350}, {"4", 309}};
  save["sk"] = {{"55", 3}, {"347", 2}, {"350", 3}, {"309", 2}};
  return save;
}

std::vector<std::string> FromStore(const platform::Store& store) {
  std::vector<std::string> out;
  for (const char* k : kKeys) out.push_back(std::string(k) + "=" + store.GetString(k));
  return out;
}

std::vector<std::string> FromGame(GameProcess& game) {
  std::vector<std::string> out;
  for (const char* k : kKeys)
    out.push_back(std::string(k) + "=" + game.Ask(std::string("str ") + k));
  return out;
}

TEST(PassiveKill, KilledMidTurnComesBackWithTheSameStatsTalAndAuras) {
  TempData dir;
  const std::string file = dir.Root() + "/save.db";
  const std::vector<std::string> args{"--seed", "5", "--store", file};

  Json bar, halo;
  {
    GameProcess game(args);
    ASSERT_TRUE(game.Started());
    std::istringstream enter(EnterLevelOne(AuraSave()));
    for (std::string line; std::getline(enter, line);) game.Send(line);
    ASSERT_EQ(game.Ask("scene"), "Att");
    const Json tal = Json::parse(game.Ask("str tal"));
    for (const char* key : {"55", "347", "350", "56", "68", "fea10"})
      EXPECT_TRUE(tal.contains(key)) << key << " in " << tal.dump();
    game.Send("setint automatic 1");
    for (int turn = 0; turn < 6; ++turn) {
      game.Send("frames 40");
      ASSERT_EQ(game.Ask("int isrun"), "1") << "the run ended early";
    }
    // Between the hero's blow and the enemies' answers.
    game.Send("frames 7");
    bar = Json::parse(game.Ask("tree Bottom/TopAtt"));
    halo = Json::parse(game.Ask("tree Run")).value("state", Json());
    ASSERT_TRUE(halo.is_object());
    EXPECT_GT(halo["user_five_life"], 0) << "347";
    EXPECT_GT(halo["user_resistance1"], 0) << "350";
    EXPECT_GT(halo["user_att_life"], 0) << "55 with fea10";
    EXPECT_GT(halo["user_combo"], 0) << "56";
    ASSERT_TRUE(game.Kill());
  }
  std::vector<std::string> killed;
  {
    std::unique_ptr<platform::Store> store = platform::OpenSqliteStore(file);
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->GetInt("isrun"), 1);
    killed = FromStore(*store);
  }
  // Twice: a first restart must raise nothing a second one would raise again.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("restart " + std::to_string(round));
    GameProcess game(args);
    ASSERT_TRUE(game.Started());
    game.Send("frames 10");
    ASSERT_EQ(game.Ask("scene"), "Att");
    EXPECT_EQ(FromGame(game), killed);
    EXPECT_EQ(Json::parse(game.Ask("tree Bottom/TopAtt")), bar);
    EXPECT_EQ(Json::parse(game.Ask("tree Run")).value("state", Json()), halo);
    ASSERT_TRUE(game.Kill());
  }
}

}  // namespace
