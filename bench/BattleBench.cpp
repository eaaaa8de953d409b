// The battle scene driven in-process: one turn against four engaged enemies (with the store
// writes it causes and the commit of its frame), a whole automatic run of the first ordinary
// level, and the heap of a long secret-realm run.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BattleFixture.h"
#include "SaveFixture.h"
#include "TestWorld.h"
#include "app/Game.h"
#include "battle/AttRunLv.h"
#include "battle/Enemy.h"
#include "battle/User.h"
#include "core/HomeLogin.h"
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/DataFolder.h"
#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/Store.h"
#include "platform/Widgets.h"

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

size_t CountNodes(const Node& n) {
  size_t count = 1;
  for (const auto& child : n.Children()) count += CountNodes(*child);
  return count;
}

size_t HeapInUse() {
  return mallinfo2().uordblks;
}

size_t ResidentBytes() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return static_cast<size_t>(resident) * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// ---- One turn ---------------------------------------------------------------------------------

// A tap on an enemy while all four slots are engaged and answer, plus the frame that follows
// (its commit makes the turn's writes durable). Enemies and the hero are topped up between
// turns, outside the timing, so every turn is the same steady-state turn. Between two turns the
// game runs the rest of an automatic turn's frames (untimed), so floating texts and effect
// markers come and go as they do in play.
// Arg 0: store (0 memory, 1 SQLite file). Arg 1: 1 keeps the mercenary in front, 0 sidelines it
// so every answer hits the hero (more life writes).
void BM_Turn(benchmark::State& state) {
  platform::SetLogQuiet(true);
  const Backing backing = state.range(0) ? Backing::kSqlite : Backing::kMemory;
  const bool with_mercenary = state.range(1) != 0;
  Battle b(backing, "1", "1", 1);
  if (!b.Ready()) return state.SkipWithError("the battle did not start");
  User* hero = b.Hero();
  User* mer = b.Mer();
  constexpr int kBig = 1'000'000'000;
  hero->max_life = kBig;
  hero->life = kBig;
  hero->Persist("max_life");
  hero->Persist("life");
  auto keep_mercenary = [&] {
    if (!mer) return;
    if (with_mercenary) {
      mer->max_life = kBig;
      if (mer->life < kBig / 2 || mer->mer_die_num > 0) {
        mer->life = kBig;
        mer->mer_die_num = 0;
      }
    } else {
      mer->life = 0;
      mer->mer_die_num = 40;
    }
  };
  keep_mercenary();
  for (int i = 1; i <= 4; ++i) {
    Enemy* e = b.Slot(i);
    if (!e || !e->Alive()) return state.SkipWithError("a slot holds no enemy");
    e->life = e->max_life = kBig;
  }
  // Engage all four.
  for (int i = 1; i <= 4; ++i) {
    b.engine->Tap(b.Slot(i)->node());
    b.Frames(kFramesPerAutoTurn);
  }
  for (int i = 1; i <= 4; ++i)
    if (!b.Slot(i)->isAtt) return state.SkipWithError("not all enemies engaged");

  std::vector<double> turn_us, tap_us;
  turn_us.reserve(1 << 16);
  tap_us.reserve(1 << 16);
  int64_t writes = 0, turns = 0;
  b.store->per_key = true;
  b.store->by_key.clear();
  int target = 0;
  for (auto _ : state) {
    Enemy* e = b.Slot(1 + target);
    target = (target + 1) % 4;
    const int64_t w0 = b.store->writes;
    const auto t0 = Clock::now();
    b.engine->Tap(e->node());
    const auto t1 = Clock::now();
    b.engine->Frame(kFrame);
    const auto t2 = Clock::now();
    writes += b.store->writes - w0;
    ++turns;
    const double turn = std::chrono::duration<double>(t2 - t0).count();
    state.SetIterationTime(turn);
    turn_us.push_back(turn * 1e6);
    tap_us.push_back(std::chrono::duration<double>(t1 - t0).count() * 1e6);

    b.store->per_key = false;
    b.Frames(kFramesPerAutoTurn - 1);
    if (!b.RunOn()) {
      state.SkipWithError("the run ended");
      break;
    }
    if (hero->life < kBig / 2) {
      hero->life = kBig;
      hero->Persist("life");
    }
    keep_mercenary();
    for (int i = 1; i <= 4; ++i) {
      Enemy* s = b.Slot(i);
      if (s->life < kBig / 2) s->life = kBig;
      if (!s->Alive() || !s->isAtt) {
        state.SkipWithError("an enemy left the fight");
        break;
      }
    }
    b.Frames(1);
    b.store->per_key = true;
  }
  if (turns == 0) return;
  state.counters["median_us"] = Percentile(turn_us, 0.5);
  state.counters["p90_us"] = Percentile(turn_us, 0.9);
  state.counters["p99_us"] = Percentile(turn_us, 0.99);
  state.counters["tap_median_us"] = Percentile(tap_us, 0.5);
  state.counters["writes_per_turn"] = static_cast<double>(writes) / static_cast<double>(turns);
  state.counters["nodes"] = static_cast<double>(CountNodes(*b.engine->Scene()));
  if (turns < 10000) return;  // the runner's probing passes print nothing
  std::vector<std::pair<int64_t, std::string>> keys;
  for (const auto& [k, n] : b.store->by_key) keys.emplace_back(n, k);
  std::sort(keys.rbegin(), keys.rend());
  std::string line;
  for (size_t i = 0; i < keys.size() && i < 12; ++i)
    line += " " + keys[i].second + "=" +
            std::to_string(static_cast<double>(keys[i].first) / static_cast<double>(turns))
                .substr(0, 5);
  std::fprintf(stderr, "turn (sqlite %lld, mer %lld) writes per turn by key:%s\n",
               static_cast<long long>(state.range(0)), static_cast<long long>(state.range(1)),
               line.c_str());
}
BENCHMARK(BM_Turn)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"sqlite", "mer"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

// A turn that kills its target, and the frames until the death routine (0.5 s later) has counted
// the kill and refilled the slot. Timed: the tap, and the frame that runs the death routine (the
// hitch a player would see); the frames in between are reported apart.
// Arg 0: store (0 memory, 1 SQLite file). Arg 1: save (0 fresh account, 1 the late-game save of
// SaveFixture.h, whose whole document every kill reads back).
void BM_KillTurn(benchmark::State& state) {
  platform::SetLogQuiet(true);
  const Backing backing = state.range(0) ? Backing::kSqlite : Backing::kMemory;
  const bool full = state.range(1) != 0;
  Battle b(backing, "1", "1", 1, [&](Json& save) {
    if (full) save = bench::MakeFullSave();
  });
  if (!b.Ready()) return state.SkipWithError("the battle did not start");
  constexpr int kBig = 1'000'000'000;
  User* hero = b.Hero();
  hero->max_life = hero->life = kBig;
  hero->Persist("max_life");
  hero->Persist("life");
  std::vector<double> tap_us, death_us, between_us;
  int target = 0;
  for (auto _ : state) {
    // Steady state: four engaged enemies, far from choices, wave bosses and the final boss.
    battle::AttRunLv::Instance->sjnum = 0;
    b.store->SetInt("lvnum", 1);
    b.store->SetInt("next_boss", 10);
    if (hero->life < kBig / 2) {
      hero->life = kBig;
      hero->Persist("life");
    }
    for (int i = 1; i <= 4; ++i) {
      Enemy* e = b.Slot(i);
      if (!e->node()->Shown() || !e->Alive()) {
        state.SkipWithError("a slot holds no enemy");
        break;
      }
      e->life = e->max_life = kBig;
      e->AttRun(1);
    }
    Enemy* e = b.Slot(1 + target);
    target = (target + 1) % 4;
    e->life = 1;
    b.engine->Frame(kFrame);

    const auto t0 = Clock::now();
    b.engine->Tap(e->node());
    b.engine->Frame(kFrame);
    const auto t1 = Clock::now();
    if (e->isoverdie != 1) {
      state.SkipWithError("the target did not die");
      break;
    }
    const int64_t kills = b.store->GetInt("lvnum");
    double between = 0, death = 0;
    for (int f = 0; f < 60 && b.store->GetInt("lvnum") == kills; ++f) {
      const auto f0 = Clock::now();
      b.engine->Frame(kFrame);
      const double dt = std::chrono::duration<double>(Clock::now() - f0).count();
      if (b.store->GetInt("lvnum") != kills) {
        death = dt;
      } else {
        between += dt;
      }
    }
    if (b.store->GetInt("lvnum") == kills) {
      state.SkipWithError("the kill was not counted");
      break;
    }
    const double tap = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(tap + death);
    tap_us.push_back(tap * 1e6);
    death_us.push_back(death * 1e6);
    between_us.push_back(between * 1e6);
    if (!b.RunOn()) {
      state.SkipWithError("the run ended");
      break;
    }
  }
  if (tap_us.empty()) return;
  state.counters["tap_median_us"] = Percentile(tap_us, 0.5);
  state.counters["death_frame_median_us"] = Percentile(death_us, 0.5);
  state.counters["death_frame_p90_us"] = Percentile(death_us, 0.9);
  state.counters["death_frame_p99_us"] = Percentile(death_us, 0.99);
  state.counters["frames_between_median_us"] = Percentile(between_us, 0.5);
  state.counters["save_bytes"] = static_cast<double>(b.store->GetString("user_system").size());
}
BENCHMARK(BM_KillTurn)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"sqlite", "fullsave"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

// A frame of the battle scene with four engaged enemies and no turn: what the 39 frames between
// two automatic turns cost.
void BM_IdleFrame(benchmark::State& state) {
  platform::SetLogQuiet(true);
  Battle b(state.range(0) ? Backing::kSqlite : Backing::kMemory, "1", "1", 1);
  if (!b.Ready()) return state.SkipWithError("the battle did not start");
  for (int i = 1; i <= 4; ++i) {
    Enemy* e = b.Slot(i);
    e->life = e->max_life = 1'000'000'000;
    e->att = 0;
    b.engine->Tap(e->node());
  }
  b.Frames(120);
  for (auto _ : state) b.engine->Frame(kFrame);
  state.counters["nodes"] = static_cast<double>(CountNodes(*b.engine->Scene()));
}
BENCHMARK(BM_IdleFrame)->Arg(0)->Arg(1)->ArgName("sqlite")->Unit(benchmark::kMicrosecond);

// ---- A whole automatic run --------------------------------------------------------------------

// Automatic play with the choices skipped ("automatic1") and the final boss fought at once
// ("automatic2" 0), so the run needs no player until it ends.
void StartAutomatic(Battle& b) {
  b.store->SetInt("automatic1", 1);
  b.store->SetInt("automatic2", 0);
  b.store->SetInt("automatic", 1);
}

struct RunFigures {
  int64_t turns = 0;
  int64_t frames = 0;
  double seconds = 0;
  int outcome = 0;  // 2 victory, 1 defeat, 0 unfinished
  int64_t kills = 0;
};

// The automatic progress bar: it starts over from 0 in the frame of every driver turn.
platform::Image* ProgressBar(const Battle& b) {
  Node* bar = b.Find("Top/Automatic/Load");
  return bar ? bar->Get<platform::Image>() : nullptr;
}

// Plays frames of 1/60 s until the run ends or automatic play stops.
RunFigures PlayAutomatic(Battle& b, platform::Image& bar, int64_t max_frames) {
  RunFigures f;
  const auto t0 = Clock::now();
  while (f.frames < max_frames && b.RunOn() && b.store->GetInt("automatic") == 1) {
    b.engine->Frame(kFrame);
    ++f.frames;
    if (bar.fill() == 0) ++f.turns;
  }
  f.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  f.kills = b.store->GetInt("lvnum");
  if (!b.RunOn()) f.outcome = b.Hero() && b.Hero()->life > 0 ? 2 : 1;
  return f;
}

// Unthrottled: frames of 1/60 s of game time back to back, 40 frames per driver turn as in play.
// Arg 0: store (0 memory, 1 SQLite file). Arg 1: 0 the fresh account's hero, 1 a hero strong
// enough to win in one blow a turn.
void BM_AutoRunLevel1(benchmark::State& state) {
  platform::SetLogQuiet(true);
  const Backing backing = state.range(0) ? Backing::kSqlite : Backing::kMemory;
  const bool strong = state.range(1) != 0;
  RunFigures total;
  int64_t runs = 0, wins = 0;
  uint64_t seed = 1;
  for (auto _ : state) {
    Battle b(
        backing, "1", "1", 1,
        [&](Json& save) {
          if (!strong) return;
          Json& h = SavedHero(save);
          h["att"] = 300;
          h["def"] = 100;
          h["life"] = 20000;
        },
        seed++);
    if (!b.Ready()) return state.SkipWithError("the battle did not start");
    platform::Image* bar = ProgressBar(b);
    if (!bar) return state.SkipWithError("no automatic progress bar");
    StartAutomatic(b);
    const RunFigures f = PlayAutomatic(b, *bar, 2'000'000);
    state.SetIterationTime(f.seconds);
    total.turns += f.turns;
    total.frames += f.frames;
    total.seconds += f.seconds;
    total.kills += f.kills;
    wins += f.outcome == 2;
    ++runs;
  }
  state.counters["turns_per_s"] = static_cast<double>(total.turns) / total.seconds;
  state.counters["turns_per_run"] = static_cast<double>(total.turns) / static_cast<double>(runs);
  state.counters["kills_per_run"] = static_cast<double>(total.kills) / static_cast<double>(runs);
  state.counters["frames_per_s"] = static_cast<double>(total.frames) / total.seconds;
  state.counters["victories"] = static_cast<double>(wins) / static_cast<double>(runs);
}
BENCHMARK(BM_AutoRunLevel1)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"sqlite", "strong"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// ---- Memory of a long secret-realm run --------------------------------------------------------

// Bosses of the sequence beaten so far.
int64_t Bosses(const Battle& b) {
  const auto n = static_cast<int64_t>(battle::AttRunLv::Instance->boss.size());
  return b.store->GetInt("infinite1") + b.store->GetInt("infinite2") * n;
}

// The secret realm's bosses grow by a fifth a step and end at the 32-bit limits, so the hero is
// made untouchable: the save gives it half the largest attack, defence and life, and a
// vulnerability of -1000 (set on the unit and persisted) turns every hit into 0. Figures are taken
// at every tenth of the run, each at the same point of a turn (the frame of a driver turn).
void BM_SecretRealmMemory(benchmark::State& state) {
  platform::SetLogQuiet(true);
  const Backing backing = state.range(0) ? Backing::kSqlite : Backing::kMemory;
  const int64_t last = state.range(1);
  const int64_t step = last / 10;
  for (auto _ : state) {
    Battle b(backing, "3", "1", 1, [](Json& save) {
      Json& h = SavedHero(save);
      h["att"] = INT_MAX / 2;
      h["def"] = INT_MAX / 2;
      h["life"] = INT_MAX / 2;
    });
    if (!b.Ready()) return state.SkipWithError("the battle did not start");
    User* hero = b.Hero();
    hero->vulnerability = -1000;
    hero->Persist("vulnerability");
    platform::Image* bar = ProgressBar(b);
    if (!bar) return state.SkipWithError("no automatic progress bar");
    StartAutomatic(b);
    int64_t turns = 0, frames = 0;
    std::fprintf(stderr,
                 "secret realm (%s store): turns  heap_bytes  rss_bytes  nodes  routines  "
                 "bosses  over_equip_len  user_system_len\n",
                 backing == Backing::kSqlite ? "sqlite" : "memory");
    std::map<int64_t, size_t> heap, rss, nodes;
    const auto t0 = Clock::now();
    while (turns < last && b.RunOn() && b.store->GetInt("automatic") == 1) {
      b.engine->Frame(kFrame);
      ++frames;
      if (bar->fill() != 0) continue;
      ++turns;
      if (turns % step != 0) continue;
      heap[turns] = HeapInUse();
      rss[turns] = ResidentBytes();
      nodes[turns] = CountNodes(*b.engine->Scene());
      const int64_t bosses = Bosses(b);
      std::fprintf(stderr, "  %5lld  %10zu  %9zu  %5zu  %8zu  %6lld  %14zu  %15zu\n",
                   static_cast<long long>(turns), heap[turns], rss[turns], nodes[turns],
                   b.engine->scheduler().Count(), static_cast<long long>(bosses),
                   b.store->GetString("over_equip").size(),
                   b.store->GetString("user_system").size());
    }
    if (turns < last) {
      state.SkipWithError(b.RunOn() ? "automatic play stopped" : "the run ended");
      break;
    }
    state.counters["heap_first"] = static_cast<double>(heap[step]);
    state.counters["heap_last"] = static_cast<double>(heap[last]);
    state.counters["heap_growth"] =
        static_cast<double>(heap[last]) - static_cast<double>(heap[step]);
    state.counters["rss_first"] = static_cast<double>(rss[step]);
    state.counters["rss_last"] = static_cast<double>(rss[last]);
    state.counters["nodes_first"] = static_cast<double>(nodes[step]);
    state.counters["nodes_last"] = static_cast<double>(nodes[last]);
    state.counters["bosses"] = static_cast<double>(Bosses(b));
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["turns_per_s"] =
        static_cast<double>(last) / std::chrono::duration<double>(Clock::now() - t0).count();
  }
}
// Args: store (0 memory, 1 SQLite file), driver turns (figures at every tenth of them).
BENCHMARK(BM_SecretRealmMemory)
    ->Args({0, 5000})
    ->Args({1, 5000})
    ->Args({0, 50000})
    ->ArgNames({"sqlite", "turns"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
