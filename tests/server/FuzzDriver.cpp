// Stands in for libFuzzer where the compiler has none (g++): replays the corpus files given on
// the command line, then random and mutated inputs until the time is up.
//   form_fuzz [-seconds=N] [FILE...]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Feeds byte strings to the fuzz target, which aborts the process when a check fails. The given
// files go through unchanged first, then fresh random strings and edited copies of those files
// until the deadline. The closing line is reached only if no call brought the process down.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  double seconds = 5;
  std::vector<std::string> corpus;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-seconds=", 9) == 0) {
      seconds = std::atof(argv[i] + 9);
      continue;
    }
    std::ifstream in(argv[i], std::ios::binary);
    corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (const auto& c : corpus) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(c.data()), c.size());
  }
  // Bytes that matter to the parser, plus anything.
  static const char kAlphabet[] = "a=&%+0123456789ABCDEFabcdef_|{}\"\\[]:,\xff\xe6\x80";
  std::mt19937_64 rng(std::random_device{}());
  // Taken after the replay, so a large corpus does not use up the time; with -seconds=0 only the
  // replay happens.
  auto until = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(seconds));
  uint64_t runs = 0;
  std::string input;
  while (std::chrono::steady_clock::now() < until) {
    for (int k = 0; k < 1000; ++k, ++runs) {
      if (!corpus.empty() && rng() % 2) {
        input = corpus[rng() % corpus.size()];
        // The bound is drawn anew on each pass: one edit is certain, a second follows three times
        // in four, and there are at most four.
        for (int m = 0; m < 1 + static_cast<int>(rng() % 4); ++m) {
          // An empty input would make the modulus zero, so it gets position 0 and, below, always
          // an insertion.
          size_t at = input.empty() ? 0 : rng() % input.size();
          char c = rng() % 4 ? kAlphabet[rng() % (sizeof kAlphabet - 1)] : static_cast<char>(rng());
          if (rng() % 2 && !input.empty()) {
            input[at] = c;
          } else {
            input.insert(at, 1, c);
          }
        }
      } else {
        input.assign(rng() % 200, '\0');
        for (char& c : input) {
          c = rng() % 8 ? kAlphabet[rng() % (sizeof kAlphabet - 1)] : static_cast<char>(rng());
        }
      }
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
  }
  std::printf("form_fuzz: %zu corpus files, %llu runs, no crash\n", corpus.size(),
              static_cast<unsigned long long>(runs));
  return 0;
}
