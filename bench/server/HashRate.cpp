// Password hashes a second with given argon2id limits, one hashing thread per CPU asked for;
// run it pinned (`taskset -c 0,1 hash_rate 2 19 2 10`) to size the login capacity of a server.
#include <sodium.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5 || sodium_init() < 0) {
    std::fprintf(stderr, "usage: hash_rate THREADS MEM_MIB OPS SECONDS\n");
    return 2;
  }
  const int threads = std::atoi(argv[1]);
  const size_t mem = static_cast<size_t>(std::atoi(argv[2])) << 20;
  const unsigned long long ops = std::strtoull(argv[3], nullptr, 10);
  const auto span = std::chrono::seconds(std::atoi(argv[4]));
  std::atomic<long> hashes{0};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      char out[crypto_pwhash_STRBYTES];
      while (std::chrono::steady_clock::now() - start < span) {
        if (crypto_pwhash_str_alg(out, "secret-pw", 9, ops, mem, crypto_pwhash_ALG_ARGON2ID13) !=
            0) {
          std::fprintf(stderr, "hash_rate: out of memory\n");
          std::exit(1);
        }
        ++hashes;
      }
    });
  }
  for (auto& t : pool) t.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d threads, %zu MiB, t=%llu: %.1f hashes/s (%.1f ms each per thread)\n", threads,
              mem >> 20, ops, hashes / seconds, 1000.0 * threads * seconds / hashes);
  return 0;
}
