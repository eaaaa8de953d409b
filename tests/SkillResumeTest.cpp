// A run with skills killed with SIGKILL and started again on the same save file comes back with
// the same slots, the same hero stats (buff modifiers included, once), the same buffs, the same
// run talents and the same auras.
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

// The hero's stat keys a resumed run reads back, buff modifiers included.
const char* const kStats[] = {
    "att",         "def",         "max_life",      "add_max_life", "max_neng",
    "add_att",     "add_def",     "life",          "neng",         "shield",
    "dodge",       "reduce",      "att_per",       "def_per",      "life_per",
    "neng_per",    "five_life",   "five_neng",     "resistance1",  "resistance2",
    "resistance3", "resistance4", "vulnerability", "treat",        "ordinary_res2"};

// What a resume must give back: the slots, the buffs and the stats, as the store holds them.
struct RunState {
  Json skill, buffs, tal;
  std::vector<std::string> stats;
};

Json Parse(const std::string& text) {
  return Json::parse(text, nullptr, false);
}

RunState FromStore(const platform::Store& store) {
  RunState s{Parse(store.GetString("skill")),
             Parse(store.GetString("buffs")),
             Parse(store.GetString("tal")),
             {}};
  for (const char* k : kStats)
    s.stats.push_back(std::string(k) + "=" + std::to_string(store.GetInt(k)) + "/" +
                      store.GetString(k));
  return s;
}

RunState FromGame(GameProcess& game) {
  RunState s{
      Parse(game.Ask("str skill")), Parse(game.Ask("str buffs")), Parse(game.Ask("str tal")), {}};
  for (const char* k : kStats) {
    const std::string i = game.Ask(std::string("int ") + k);
    s.stats.push_back(std::string(k) + "=" + i + "/" + game.Ask(std::string("str ") + k));
  }
  return s;
}

bool Cooling(const Json& skill) {
  for (const auto& [id, slot] : skill.items())
    if (slot.is_object() && slot.value("num", 0) > 0) return true;
  return false;
}

// What the player sees of the hero: the skill bar (slots in order, cooldown and level labels),
// the buff row (ids and layers) and the stat bar.
std::vector<Json> Shown(GameProcess& game) {
  std::vector<Json> trees;
  for (const char* path : {"Bottom/SkillBtn/Skills", "Bottom/UserBuff", "Bottom/TopAtt"})
    trees.push_back(Parse(game.Ask(std::string("tree ") + path)));
  return trees;
}

void ExpectSame(const RunState& want, const RunState& got) {
  EXPECT_EQ(want.skill, got.skill) << "slots";
  EXPECT_EQ(want.buffs, got.buffs) << "buffs";
  EXPECT_EQ(want.tal, got.tal) << "run talents";
  EXPECT_EQ(want.stats, got.stats) << "hero stats";
}

// What the killed game left in the store of `file`, a run still on.
RunState Killed(const std::string& file) {
  std::unique_ptr<platform::Store> store = platform::OpenSqliteStore(file);
  EXPECT_NE(store, nullptr);
  if (!store) return {};
  EXPECT_EQ(store->GetInt("isrun"), 1);
  return FromStore(*store);
}

// Starts the game twice on the killed run and hands each to `check`: a first restart must give
// nothing back that a second one would give again.
template <class Check>
void Restarts(const std::vector<std::string>& args, const Check& check) {
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("restart " + std::to_string(round));
    GameProcess game(args);
    ASSERT_TRUE(game.Started());
    game.Send("frames 10");
    ASSERT_EQ(game.Ask("scene"), "Att");
    ASSERT_EQ(game.Ask("int isrun"), "1");
    check(game);
    ASSERT_TRUE(game.Kill());
  }
}

TEST(SkillResume, KilledMidRunComesBackWithTheSameSlotsStatsAndBuffs) {
  TempData dir;
  const std::string file = dir.Root() + "/save.db";
  const std::vector<std::string> args{"--seed", "11", "--store", file};

  // Play until a slot is cooling down and a skill's buff sits on the hero, then stop between
  // two turns (the enemies' answers and the floating texts still running) and kill.
  std::vector<Json> shown;
  {
    GameProcess game(args);
    ASSERT_TRUE(game.Started());
    std::istringstream enter(EnterLevelOne(SkilledSave()));
    for (std::string line; std::getline(enter, line);) game.Send(line);
    ASSERT_EQ(game.Ask("scene"), "Att");
    game.Send("setint automatic 1");
    bool ready = false;
    for (int turn = 0; turn < 150 && !ready; ++turn) {
      game.Send("frames 40");
      ASSERT_EQ(game.Ask("int isrun"), "1") << "the run ended before a skill cooled down";
      const Json buffs = Parse(game.Ask("str buffs"));
      ready = Cooling(Parse(game.Ask("str skill"))) && buffs.is_object() && !buffs.empty();
    }
    ASSERT_TRUE(ready) << "no cooldown with a buff on the hero in 150 turns";
    game.Send("frames 7");
    ASSERT_EQ(game.Ask("int isrun"), "1");
    shown = Shown(game);
    ASSERT_TRUE(game.Kill());
  }
  const RunState killed = Killed(file);

  // Twice: the first restart must not add the buffs' modifiers again, nor must a second one.
  Restarts(args, [&](GameProcess& game) {
    ExpectSame(killed, FromGame(game));
    const std::vector<Json> again = Shown(game);
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(again[i], shown[i]) << again[i].dump();
  });
}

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

// A hero holding passive auras, talent skills and features, killed in the middle of a turn: the
// stored stats, its `tal`, the stat bar and the scene's auras (the Halo) come back as they were.
TEST(SkillResume, KilledMidTurnComesBackWithTheSameTalentsAndAuras) {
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
    const Json tal = Parse(game.Ask("str tal"));
    for (const char* key : {"55", "347", "350", "56", "68", "fea10"})
      EXPECT_TRUE(tal.contains(key)) << key << " in " << tal.dump();
    game.Send("setint automatic 1");
    for (int turn = 0; turn < 6; ++turn) {
      game.Send("frames 40");
      ASSERT_EQ(game.Ask("int isrun"), "1") << "the run ended early";
    }
    // Between the hero's blow and the enemies' answers.
    game.Send("frames 7");
    bar = Parse(game.Ask("tree Bottom/TopAtt"));
    halo = Parse(game.Ask("tree Run")).value("state", Json());
    ASSERT_TRUE(halo.is_object());
    EXPECT_GT(halo["user_five_life"], 0) << "347";
    EXPECT_GT(halo["user_resistance1"], 0) << "350";
    EXPECT_GT(halo["user_att_life"], 0) << "55 with fea10";
    EXPECT_GT(halo["user_combo"], 0) << "56";
    ASSERT_TRUE(game.Kill());
  }
  const RunState killed = Killed(file);
  Restarts(args, [&](GameProcess& game) {
    ExpectSame(killed, FromGame(game));
    EXPECT_EQ(Parse(game.Ask("tree Bottom/TopAtt")), bar);
    EXPECT_EQ(Parse(game.Ask("tree Run")).value("state", Json()), halo);
  });
}

}  // namespace
