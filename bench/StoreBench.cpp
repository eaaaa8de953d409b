// What the file store adds to the game's read-modify-write of the account document.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "SaveFixture.h"
#include "platform/Log.h"
#include "platform/Store.h"

namespace {

namespace fs = std::filesystem;
using platform::Json;

class BenchDir {
 public:
  BenchDir() {
    std::string pattern = (fs::temp_directory_path() / "store-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~BenchDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  std::unique_ptr<platform::Store> Open() const {
    return path_.empty() ? nullptr : platform::OpenSqliteStore(path_ + "/save.db");
  }

 private:
  std::string path_;
};

// The three sizes measured: a new player's save (~550 B), a full backpack (~12 KB) and a
// document of about sixty kilobytes.
constexpr int kEarly = 0;
const int kSizes[] = {kEarly, 75, 600};

// The document by the backpack size of a late-game save; kEarly is a new player's.
Json MakeSave(int backpack_items) {
  return backpack_items == kEarly ? bench::MakeEarlySave() : bench::MakeFullSave(backpack_items);
}

// The document as stored.
const std::string& SaveText(int backpack_items) {
  static std::map<int, std::string> texts;
  std::string& text = texts[backpack_items];
  if (text.empty()) {
    Json save = MakeSave(backpack_items);
    save["money"] = 999'999;  // as after some play: gold is what changes below
    text = save.dump();
  }
  return text;
}

// Gold crosses a digit boundary every time, so the stored text changes length and the store
// has to rewrite the whole value, never just the page that changed.
void ChangeOneField(Json& save) {
  save["money"] = save["money"].get<int64_t>() == 999'999 ? 1'000'000 : 999'999;
}

void BM_BareJson(benchmark::State& state) {
  std::string text = SaveText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Json save = Json::parse(text);
    ChangeOneField(save);
    text = save.dump();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_StoreReadModifyWrite(benchmark::State& state) {
  const std::string& text = SaveText(static_cast<int>(state.range(0)));
  BenchDir dir;
  auto store = dir.Open();
  if (!store) return state.SkipWithError("cannot open the store");
  store->SetString("user_system", text);
  store->Commit();
  for (auto _ : state) {
    Json save = Json::parse(store->GetString("user_system"));
    ChangeOneField(save);
    store->SetString("user_system", save.dump());
    store->Commit();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// The two above, interleaved in one loop so that a machine busy with other work slows both alike;
// this is the figure the target is checked against.
void BM_StoreOverhead(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  std::string bare_text = SaveText(static_cast<int>(state.range(0)));
  BenchDir dir;
  auto store = dir.Open();
  if (!store) return state.SkipWithError("cannot open the store");
  store->SetString("user_system", bare_text);
  store->Commit();
  Clock::duration bare{}, stored{};
  bool bare_first = true;
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {
      const auto start = Clock::now();
      if (bare_first == (pass == 0)) {
        Json save = Json::parse(bare_text);
        ChangeOneField(save);
        bare_text = save.dump();
        bare += Clock::now() - start;
      } else {
        Json save = Json::parse(store->GetString("user_system"));
        ChangeOneField(save);
        store->SetString("user_system", save.dump());
        store->Commit();
        stored += Clock::now() - start;
      }
    }
    bare_first = !bare_first;
  }
  const double iterations = static_cast<double>(state.iterations());
  const double bare_us = std::chrono::duration<double, std::micro>(bare).count() / iterations;
  const double store_us = std::chrono::duration<double, std::micro>(stored).count() / iterations;
  state.counters["bare_us"] = bare_us;
  state.counters["store_us"] = store_us;
  state.counters["overhead_pct"] = (store_us / bare_us - 1) * 100;
}

// The store's share alone: hand over a changed document and make it durable.
void BM_StoreWriteDocument(benchmark::State& state) {
  Json save = MakeSave(static_cast<int>(state.range(0)));
  std::string texts[2];
  for (std::string& text : texts) {
    ChangeOneField(save);
    text = save.dump();
  }
  BenchDir dir;
  auto store = dir.Open();
  if (!store) return state.SkipWithError("cannot open the store");
  size_t turn = 0;
  for (auto _ : state) {
    store->SetString("user_system", texts[++turn % 2]);
    store->Commit();
  }
}

// CPU time of the whole process, or of the calling thread alone, in microseconds.
double CpuUs(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  const auto us = [](const timeval& t) { return t.tv_sec * 1e6 + static_cast<double>(t.tv_usec); };
  return us(usage.ru_utime) + us(usage.ru_stime);
}

// Commits as play makes them: one every 20 ms, so the store's thread wakes between them rather
// than finding a backlog. Each iteration runs the bare parse+dump and then the store at that pace,
// and charges each the CPU the whole process spent meanwhile: for the store, up to a sync that
// folds the rest in (as at a run's end). Closing the store, once a session, is counted apart.
void BM_PacedStoreCost(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kPace = std::chrono::milliseconds(20);
  const int commits = static_cast<int>(state.range(1));
  const std::string& text = SaveText(static_cast<int>(state.range(0)));
  double bare_us = 0, store_us = 0, thread_us = 0, close_us = 0;
  for (auto _ : state) {
    auto paced = [&](auto&& step, auto&& last) {
      auto next = Clock::now();
      for (int i = 0; i < commits; ++i) {
        step();
        next += kPace;
        std::this_thread::sleep_until(next);
      }
      last();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // its fold done
    };
    std::string bare_text = text;
    double start = CpuUs(RUSAGE_SELF);
    paced(
        [&] {
          Json save = Json::parse(bare_text);
          ChangeOneField(save);
          bare_text = save.dump();
          benchmark::DoNotOptimize(bare_text.data());
        },
        [] {});
    bare_us += CpuUs(RUSAGE_SELF) - start;

    BenchDir dir;
    auto store = dir.Open();
    if (!store) return state.SkipWithError("cannot open the store");
    store->SetString("user_system", text);
    store->Commit();
    store->Sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the opening's own work done
    start = CpuUs(RUSAGE_SELF);
    const double thread_start = CpuUs(RUSAGE_THREAD);
    paced(
        [&] {
          Json save = Json::parse(store->GetString("user_system"));
          ChangeOneField(save);
          store->SetString("user_system", save.dump());
          store->Commit();
        },
        [&] { store->Sync(); });
    thread_us += CpuUs(RUSAGE_THREAD) - thread_start;
    store_us += CpuUs(RUSAGE_SELF) - start;
    start = CpuUs(RUSAGE_SELF);
    store.reset();
    close_us += CpuUs(RUSAGE_SELF) - start;
  }
  const double done = static_cast<double>(state.iterations()) * commits;
  state.counters["bare_cpu_us"] = bare_us / done;
  state.counters["store_cpu_us"] = store_us / done;
  state.counters["store_thread_us"] = thread_us / done;
  state.counters["ratio"] = store_us / bare_us;
  state.counters["close_us"] = close_us / static_cast<double>(state.iterations());
}

void BM_CommitOneDirtyKey(benchmark::State& state) {
  BenchDir dir;
  auto store = dir.Open();
  if (!store) return state.SkipWithError("cannot open the store");
  store->SetString("user_system", SaveText(75));
  store->Commit();
  int64_t kills = 0;
  for (auto _ : state) {
    store->SetInt("lvnum", ++kills);
    store->Commit();
  }
}

void BM_CommitNothingDirty(benchmark::State& state) {
  BenchDir dir;
  auto store = dir.Open();
  if (!store) return state.SkipWithError("cannot open the store");
  store->SetString("user_system", SaveText(75));
  store->Commit();
  for (auto _ : state) store->Commit();
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int size : kSizes) b->Arg(size);
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_BareJson)->Apply(Sizes);
BENCHMARK(BM_StoreReadModifyWrite)->Apply(Sizes);
BENCHMARK(BM_StoreOverhead)->Apply(Sizes);
BENCHMARK(BM_StoreWriteDocument)->Apply(Sizes);
// Five seconds of play a run; --benchmark_repetitions=5 gives the medians.
BENCHMARK(BM_PacedStoreCost)
    ->ArgsProduct({{kEarly, 75}, {250}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitOneDirtyKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommitNothingDirty)->Unit(benchmark::kMicrosecond);

// Keeps the per-iteration time of every run so the overhead can be printed at the end.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      times_[run.benchmark_name()] = run.GetAdjustedRealTime();
      for (const auto& [counter, value] : run.counters) {
        times_[run.benchmark_name() + ":" + counter] = value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median when repetitions were asked for, else the single run; "name:counter" for counters.
  double Value(const std::string& name, const std::string& counter = "") const {
    const std::string suffix = counter.empty() ? "" : ":" + counter;
    for (const std::string& key : {name + "_median" + suffix, name + suffix}) {
      if (auto it = times_.find(key); it != times_.end()) return it->second;
    }
    return 0;
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  platform::SetLogQuiet(true);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  for (int items : kSizes) {
    std::string name = "BM_StoreOverhead/";  // not "..." + ...: trips a false -Wrestrict in GCC 12
    name += std::to_string(items);
    const double bare = reporter.Value(name, "bare_us");
    const double store = reporter.Value(name, "store_us");
    if (bare <= 0 || store <= 0) continue;
    std::printf(
        "user_system of %zu bytes (%s): read-modify-write %.2f us, bare parse+dump %.2f us, "
        "store adds %+.1f %% (target at most 20 %%)\n",
        SaveText(items).size(),
        items == kEarly ? "a new player" : (std::to_string(items) + " backpack items").c_str(),
        store, bare, (store / bare - 1) * 100);
  }
  for (int items : {kEarly, 75}) {
    std::string name = "BM_PacedStoreCost/";
    name += std::to_string(items) + "/250/iterations:1/real_time";
    const double bare = reporter.Value(name, "bare_cpu_us");
    const double store = reporter.Value(name, "store_cpu_us");
    if (bare <= 0 || store <= 0) continue;
    std::printf(
        "paced, user_system of %zu bytes: whole process %.2f us per commit, bare parse+dump "
        "%.2f us, calling thread %.2f us: %.2fx the bare (target at most 1.2x)\n",
        SaveText(items).size(), store, bare, reporter.Value(name, "store_thread_us"),
        reporter.Value(name, "ratio"));
  }
  return 0;
}
