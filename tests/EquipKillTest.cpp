// The random operations of the equipment screen played by the game process, killed with SIGKILL
// at random moments: after each restart the store holds the state before the operation in
// progress or after it, never a mix, and the run's ledgers still add up.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "EquipOps.h"
#include "GameProcess.h"
#include "TestWorld.h"

namespace {

using namespace equipops;

// Everything the game printed so far is read, error lines of taps on hidden nodes included.
void Drain(GameProcess& game, int& mark) {
  ++mark;
  game.Send("setstr mark " + std::to_string(mark));
  game.Send("str mark");
  for (int i = 0; i < 1000 && game.Read() != std::to_string(mark); ++i) {
  }
}

Json Saved(GameProcess& game, int& mark) {
  Drain(game, mark);
  return Json::parse(game.Ask("str user_system"));
}

TEST(EquipKill, AKilledOperationLeavesTheStateBeforeOrAfterIt) {
  TempData dir;
  const std::vector<std::string> args{"--seed", "9", "--store", dir.Root() + "/save.db"};
  std::ifstream file(RPG_DATA_DIR "/Json/Equip.json");
  const Json table = Json::parse(file);
  std::mt19937 rng(2027);
  Tally start;
  Ledger ledger;
  int ops = 0, kills = 0, mark = 0, changed = 0;
  for (bool first = true; ops < 300; first = false) {
    GameProcess game(args);
    ASSERT_TRUE(game.Started());
    game.Send("frames 5");
    Json state = Saved(game, mark);
    if (first) {
      state = StartSave(rng, state);
      game.Send("setstr user_system " + state.dump());
      start = Count(state);
    }
    game.Send("tap Home/Tabs/EquipBtn");
    game.Send("wait 0.6");
    for (;; ++ops) {
      const Json before = Saved(game, mark);
      const Op op = Draw(rng, before, game.Ask("int eq_mer") == "2");
      for (const std::string& line : op.lines) game.Send(line);
      if (rng() % 12 == 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
        ASSERT_TRUE(game.Kill());
        ++kills;
        GameProcess next(args);
        ASSERT_TRUE(next.Started());
        next.Send("frames 2");
        const Json restored = Saved(next, mark);
        ASSERT_EQ(Account(op, before, restored, table, start, ledger), "")
            << Name(op.kind) << " killed at operation " << ops;
        ++ops;
        break;
      }
      const Json after = Saved(game, mark);
      changed += after != before;
      ASSERT_EQ(Account(op, before, after, table, start, ledger), "")
          << Name(op.kind) << " at operation " << ops;
    }
  }
  EXPECT_GT(kills, 10);
  EXPECT_GT(changed, 60) << "the operations did something";
}

}  // namespace
