// Cold start of the headless game until the home top bar shows, as a fresh process each time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

void BM_ColdStartToHomeTopBar(benchmark::State& state) {
  // Two frames: the first scene creates the save, the second brings the home scene and its top
  // bar; the query proves it is there.
  const std::string cmd = std::string("printf 'frames 2\\ntext Top/Money\\n' | ") + RPG_GAME_BIN +
                          " --headless --data " + RPG_DATA_DIR + " --script - 2>/dev/null";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    FILE* pipe = popen(cmd.c_str(), "r");
    char line[64] = {};
    const bool got = fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    const auto end = std::chrono::steady_clock::now();
    if (!got || std::string(line) != "0\n") {
      state.SkipWithError("the top bar did not show");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}
BENCHMARK(BM_ColdStartToHomeTopBar)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
