// One automatic turn of a hero with a full skill bar, two companions (the mercenary and a summon)
// and four engaged enemies holding two skills each: its time and its heap allocations in the
// steady state. Its own binary, since it replaces the global operator new to count.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "BattleFixture.h"
#include "battle/AttRunLv.h"
#include "battle/Enemy.h"
#include "battle/User.h"
#include "core/Tool.h"
#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Node.h"

namespace {

std::atomic<int64_t> g_allocations{0};

void* Allocate(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using battle::Enemy;
using battle::User;
using bench::Backing;
using bench::Battle;
using bench::kFrame;
using bench::kFramesPerAutoTurn;
using bench::Percentile;
using bench::SavedHero;
using platform::Json;
using platform::Node;
using Clock = std::chrono::steady_clock;

constexpr int kBig = 1'000'000'000;
// Turns played before measuring: cooldowns, buffs and the float-text pool reach their cycle.
constexpr int kWarmTurns = 300;

// The warrior with four learned class skills (two untargeted, two targeted) and two run skills
// in the bar's other slots: six slots, the bar's default size. Automatic play may cast them all.
void FullBar(Json& save) {
  Json& hero = SavedHero(save);
  hero["lv"] = 20;
  hero["sk"] = {{"1", 5}, {"2", 5}, {"10", 5}, {"14", 5}};
  save["def_sk"] = {{"1", 301}, {"2", 339}};
  save["sk"] = {{"301", 5}, {"339", 5}};
  save["max_skill"] = 6;
}

// The second companion, as a summon joins: a companion unit in the holder "Users".
User* Summon(Battle& b) {
  Node* holder = b.Find("Users");
  Node* n = holder ? b.engine->Instantiate("Run/User", holder) : nullptr;
  User* summon = n ? n->Get<User>() : nullptr;
  if (summon) summon->CreateUser("Summon", 40, 10, kBig, "Img/Bg/Mercenary/1_1", Json::object());
  return summon;
}

// Two skill rows of the enemy table (the swamp slime's on the second difficulty), given to every
// enemy through the record a run places it with, so each enemy skill the run gives is played.
void TwoSkills(Battle& b, Enemy& e) {
  Json record = e.enemyjob;
  record["skill"] = {{std::to_string(b.store->GetInt("runlv_diff")), {{"527", 1}, {"526", 1}}}};
  e.InitializationGo(record, e.isboss);
}

void TopUp(Battle& b, User& unit) {
  if (unit.life < kBig / 2) unit.life = kBig;
  unit.neng = unit.GetMaxAttr(2);
  unit.mer_die_num = 0;
  if (&unit == b.Hero()) unit.Persist("life");
}

// Arg: 1 lets automatic play cast the bar's skills, 0 leaves "skillauto" empty (every turn an
// ordinary attack through the same bar: the per-turn step of six slots without casts).
void BM_SkillTurn(benchmark::State& state) {
  platform::SetLogQuiet(true);
  const bool cast = state.range(0) != 0;
  Battle b(Backing::kMemory, "1", "1", 1, FullBar);
  if (!b.Ready()) return state.SkipWithError("the battle did not start");
  b.store->SetString("skillauto", cast ? R"({"1":1,"2":1,"10":1,"14":1,"301":1,"339":1})" : "{}");
  User* hero = b.Hero();
  User* mer = b.Mer();
  User* summon = Summon(b);
  if (!hero || !mer || !summon)
    return state.SkipWithError("a unit of the player's side is missing");
  hero->max_life = mer->max_life = kBig;
  for (User* u : {hero, mer, summon}) TopUp(b, *u);
  for (int i = 1; i <= 4; ++i) {
    Enemy* e = b.Slot(i);
    if (!e || !e->Alive()) return state.SkipWithError("a slot holds no enemy");
    TwoSkills(b, *e);
    e->life = e->max_life = kBig;
  }
  for (int i = 1; i <= 4; ++i) {
    b.engine->Tap(b.Slot(i)->node());
    b.Frames(kFramesPerAutoTurn);
  }
  int enemy_skills = 0;
  for (int i = 1; i <= 4; ++i)
    if (Node* held = b.Slot(i)->node()->FindOrNull("Buffs"))
      enemy_skills += static_cast<int>(held->Children().size());
  battle::AttRunLv& run = *battle::AttRunLv::Instance;
  // One automatic turn and the frame that follows it (timed, counted in `allocations`); the rest
  // of the turn's frames, where the enemies' answers and the floating texts play out, only
  // counted (in `cycle`); the top-ups neither.
  auto turn = [&](double* us, int64_t* allocations, int64_t* cycle, bool* casted) {
    const int neng = hero->neng;
    const int64_t a0 = g_allocations.load(std::memory_order_relaxed);
    const auto t0 = Clock::now();
    run.EnemyAutomatic();
    b.engine->Frame(kFrame);
    const auto t1 = Clock::now();
    *allocations = g_allocations.load(std::memory_order_relaxed) - a0;
    *us = std::chrono::duration<double, std::micro>(t1 - t0).count();
    *casted = hero->neng < neng;
    b.Frames(kFramesPerAutoTurn - 1);
    *cycle = g_allocations.load(std::memory_order_relaxed) - a0;
    for (User* u : {hero, mer, summon}) TopUp(b, *u);
    for (int i = 1; i <= 4; ++i)
      if (Enemy* e = b.Slot(i); e && e->life < kBig / 2) e->life = kBig;
  };
  double us = 0;
  int64_t allocations = 0, cycle = 0;
  bool casted = false;
  for (int i = 0; i < kWarmTurns && b.RunOn(); ++i) turn(&us, &allocations, &cycle, &casted);

  std::vector<double> turn_us;
  int64_t total_allocations = 0, cycle_allocations = 0, turns = 0, casts = 0, allocating_turns = 0;
  for (auto _ : state) {
    if (!b.RunOn()) {
      state.SkipWithError("the run ended");
      break;
    }
    turn(&us, &allocations, &cycle, &casted);
    state.SetIterationTime(us / 1e6);
    turn_us.push_back(us);
    total_allocations += allocations;
    cycle_allocations += cycle;
    allocating_turns += allocations > 0;
    casts += casted;
    ++turns;
  }
  if (turns == 0) return;
  const double n = static_cast<double>(turns);
  state.counters["median_us"] = Percentile(turn_us, 0.5);
  state.counters["p90_us"] = Percentile(turn_us, 0.9);
  state.counters["allocs_per_turn"] = static_cast<double>(total_allocations) / n;
  state.counters["allocs_per_cycle"] = static_cast<double>(cycle_allocations) / n;
  state.counters["allocating_turns"] = static_cast<double>(allocating_turns) / n;
  state.counters["cast_turns"] = static_cast<double>(casts) / n;
  state.counters["companions"] = static_cast<double>(run.Companions().size());
  state.counters["enemy_skills"] = enemy_skills;
}
BENCHMARK(BM_SkillTurn)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("cast")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
