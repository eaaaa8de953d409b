// A player in the game binary takes passive run skills from the between-wave cards and the skill
// shop: the stat bar grows by exactly what the skill's row gives at that level.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "GameProcess.h"
#include "PassivePlayer.h"
#include "SkillSave.h"
#include "TestWorld.h"
#include "platform/Json.h"

namespace {

using platform::Json;

TEST(PassiveJourney, APassiveTakenBetweenWavesRaisesTheStatBarByItsAmount) {
  GameProcess game({"--seed", "3"});
  ASSERT_TRUE(game.Started());
  Json save = SkilledSave();
  save["user"]["1"]["att"] = 4000;
  save["user"]["1"]["def"] = 3000;
  save["def_sk"] = Json::object();
  save["sk"] = Json::object();
  std::istringstream enter(EnterLevelOne(save));
  for (std::string line; std::getline(enter, line);) game.Send(line);
  ASSERT_EQ(game.Ask("scene"), "Att");
  game.Send("setint max_skill 20");
  PassivePlayer p(game);
  for (int step = 0; step < 1500 && p.taken < 2 && !testing::Test::HasFatalFailure(); ++step) {
    p.Step();
    ASSERT_EQ(game.Ask("int isrun"), "1") << "the run ended at step " << step;
  }
  EXPECT_EQ(p.taken, 2) << "cards of 309 or 310 taken";
}

}  // namespace
