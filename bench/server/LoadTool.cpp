// load_tool: N keep-alive HTTPS connections on a few epoll threads, each sending one POST after
// the other; prints requests/s and latency percentiles. Loopback targets only.
// With --players each connection is one player going round the account check, a cloud save, a
// numbered debit and the daily claim with its numbered redemption; an exchange that gets no 200
// is sent again with the same request_id, as the game does, and --report writes what each
// player was told was debited and credited (and 1 when its last exchange went unanswered), to
// compare with the ledger afterwards.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchAccounts.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string host = "127.0.0.1";
  int port = 8443;
  std::string ca;
  std::string path = "/api/index/savemembercode";
  std::string body = "";
  int connections = 64;
  int threads = 4;
  double duration = 5;
  double warmup = 1;
  long accounts = 1;
  long account_offset = 1;
  bool random_accounts = false;
  std::string expect;
  // Connection i comes from 127.(16 + k / 256).(k % 256).1, k = i % sources: a network of its
  // own each, as players (or attackers) all over would be. 0: the kernel's choice.
  int sources = 0;
  bool players = false;
  std::string report;
};

// Latency histogram: 64 linear steps inside each power of two of microseconds.
struct Histogram {
  // Above 64 us a step is 1/64 of its power of two, so a reading is low by less than 1.6 %. The
  // largest 64-bit value lands at index 3775, inside the 4096 counters, so Add needs no bounds
  // check.
  static constexpr int kSub = 64;
  std::vector<uint64_t> counts = std::vector<uint64_t>(64 * kSub, 0);
  // Values below 64 are their own index. For 1003 us the top bit is 9 and the shift 3; 1003 >> 3
  // is 125, whose low six bits are 61, giving 4 * 64 + 61 = 317.
  static int Index(uint64_t us) {
    if (us < kSub) return static_cast<int>(us);
    int msb = 63 - __builtin_clzll(us);
    int shift = msb - 6;
    return (shift + 1) * kSub + static_cast<int>((us >> shift) & (kSub - 1));
  }
  // Inverse of Index, returning the smallest value of the step: 317 gives shift 3 and (64 + 61) <<
  // 3 = 1000 us.
  static double Lower(int idx) {
    if (idx < kSub) return idx;
    int shift = idx / kSub - 1;
    return static_cast<double>((uint64_t{kSub} + idx % kSub) << shift);
  }
  void Add(uint64_t us) { ++counts[Index(us)]; }
  void Merge(const Histogram& o) {
    for (size_t i = 0; i < counts.size(); ++i) counts[i] += o.counts[i];
  }
  // Walks up to the sample of rank ceil(p * total) and returns the lower edge of its step. With 10
  // samples, 0.5 asks for the 5th and 0.99 for the 10th. An empty histogram gives 0.
  double Percentile(double p) const {
    uint64_t total = 0;
    for (auto c : counts) total += c;
    if (total == 0) return 0;
    uint64_t want = static_cast<uint64_t>(std::ceil(p * total));
    uint64_t seen = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
      seen += counts[i];
      if (seen >= want) return Lower(static_cast<int>(i));
    }
    return 0;
  }
};

// One pass from left to right: inserted names and tokens are not scanned again, and any other text
// in braces is copied as it stands.
std::string Fill(const std::string& tmpl, long i) {
  std::string out;
  for (size_t k = 0; k < tmpl.size();) {
    if (tmpl.compare(k, 6, "{name}") == 0) {
      out += bench::AccountName(i);
      k += 6;
    } else if (tmpl.compare(k, 7, "{token}") == 0) {
      out += bench::AccountToken(i);
      k += 7;
    } else {
      out += tmpl[k++];
    }
  }
  return out;
}

// One round of a player, in order.
enum class Step { kCheck, kSave, kDebit, kClaim, kRedeem, kSteps };

constexpr const char* kPlayerSave =
    "%7B%22user%22%3A%7B%221%22%3A%7B%22lv%22%3A1%7D%7D%2C%22vip%22%3A0%2C%22lv%22%3A1%7D";

// What a player was told, per account.
struct Told {
  long debits = 0;   // of 1 premium
  long credits = 0;  // daily claims redeemed
};

// kPausing: a player waits a moment after an error before sending its exchange again.
enum class State { kConnecting, kHandshake, kWriting, kReading, kPausing };

struct Conn {
  int fd = -1;
  SSL* ssl = nullptr;
  State state = State::kConnecting;
  std::string out;
  size_t written = 0;
  std::string in;
  Clock::time_point started;
  Clock::time_point resume_at;  // kPausing
  long account = 0;
  long index = 0;       // the connection's number, for its source address
  uint64_t served = 0;  // responses inside the measured window
  // --players: where the player is, and the id its current exchange keeps until answered.
  int step = 0;
  std::string request_id;
  Told told;
  bool finished = false;
};

struct Worker {
  const Options* opt;
  SSL_CTX* ctx;
  Clock::time_point measure_from, measure_to;
  std::vector<Conn> conns;
  Histogram hist;
  uint64_t done = 0, errors = 0, unexpected = 0, conn_errors = 0, served_conns = 0;
  std::mt19937_64 rng{std::random_device{}()};
  int ep = -1;

  // The seconds since the start in which some player got an error.
  std::vector<uint8_t> error_seconds;
  Clock::time_point t0;

  void Failed() {
    auto second = static_cast<size_t>(
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - t0).count());
    if (second < error_seconds.size()) error_seconds[second] = 1;
  }

  std::string NewRequestId() {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(rng()),
                  static_cast<unsigned long long>(rng()));
    return buf;
  }

  // The player's current exchange: path and form.
  std::pair<std::string, std::string> PlayerRequest(const Conn& c) const {
    std::string who = "username=" + bench::AccountName(c.account);
    std::string token = "&logintime=" + bench::AccountToken(c.account);
    std::string id = "&request_id=" + c.request_id;
    switch (static_cast<Step>(c.step)) {
      case Step::kCheck:
        return {"savemembercode", who + "&usersave=%7B%7D&masonry=0" + token};
      case Step::kSave:
        return {"refusernew", who + "&usersave=" + kPlayerSave + token};
      case Step::kDebit:
        return {"upmasonry", who + "&type=2&json=3&masonry=1" + id + token};
      case Step::kClaim:
        return {"savesweeping", who + "&type=1" + id + token};
      default:
        return {"upmasonry", who + "&type=1&json=7&masonry=50" + id + token};
    }
  }

  // A 200 answer moves the player on; what it was told is counted.
  void PlayerAnswered(Conn& c, std::string_view body) {
    if (c.step == static_cast<int>(Step::kDebit) && body.starts_with("1_")) ++c.told.debits;
    if (c.step == static_cast<int>(Step::kRedeem) && body.starts_with("1_")) ++c.told.credits;
    c.step = (c.step + 1) % static_cast<int>(Step::kSteps);
    c.request_id = NewRequestId();
  }

  std::string Request(Conn& c) {
    long i = c.account;
    if (opt->random_accounts) {
      i = opt->account_offset + static_cast<long>(rng() % static_cast<uint64_t>(opt->accounts));
    }
    std::string path = opt->path;
    std::string body = Fill(opt->body, i);
    if (opt->players) {
      auto [endpoint, form] = PlayerRequest(c);
      path = "/api/index/" + endpoint;
      body = std::move(form);
    }
    std::string req = "POST " + path + " HTTP/1.1\r\nHost: " + opt->host +
                      "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body;
    return req;
  }

  // Replaces the whole interest of the descriptor. Waiting for one direction at a time matters
  // because epoll is level-triggered here: an idle socket is nearly always writable and would wake
  // the loop constantly.
  void Watch(Conn& c, uint32_t events, int op) {
    epoll_event ev{};
    ev.events = events;
    ev.data.ptr = &c;
    epoll_ctl(ep, op, c.fd, &ev);
  }

  void Open(Conn& c) {
    c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int one = 1;
    setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (opt->sources > 0) {
      long k = c.index % opt->sources;
      sockaddr_in from{};
      from.sin_family = AF_INET;
      from.sin_addr.s_addr = htonl((127u << 24) | static_cast<uint32_t>((16 + k / 256) << 16) |
                                   static_cast<uint32_t>((k % 256) << 8) | 1u);
      bind(c.fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(opt->port));
    inet_pton(AF_INET, opt->host.c_str(), &addr.sin_addr);
    connect(c.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    c.ssl = SSL_new(ctx);
    SSL_set_fd(c.ssl, c.fd);
    SSL_set_tlsext_host_name(c.ssl, "localhost");
    SSL_set_connect_state(c.ssl);
    c.state = State::kConnecting;
    Watch(c, EPOLLOUT, EPOLL_CTL_ADD);
  }

  // The connection failed: a new one, and the player sends its unanswered exchange again (a
  // player first waits a moment, so a server that is gone is not dialled in a tight loop).
  void Reset(Conn& c) {
    ++conn_errors;
    Failed();
    epoll_ctl(ep, EPOLL_CTL_DEL, c.fd, nullptr);
    SSL_free(c.ssl);
    close(c.fd);
    Conn kept = std::move(c);
    c = Conn();
    c.account = kept.account;
    c.index = kept.index;
    c.served = kept.served;
    c.step = kept.step;
    c.request_id = std::move(kept.request_id);
    c.told = kept.told;
    if (!opt->players) return Open(c);
    c.fd = -1;
    c.resume_at = Clock::now() + kPause;
    c.state = State::kPausing;
  }

  // A player that got an error waits a moment before sending its exchange again, as the game
  // does, rather than hammering a server that is failing over.
  static constexpr auto kPause = std::chrono::milliseconds(200);
  bool Paused(Conn& c) {
    if (!opt->players || Clock::now() >= c.resume_at) return false;
    c.state = State::kPausing;
    return true;
  }

  void Start(Conn& c) {
    if (Paused(c)) return;
    c.out = Request(c);
    c.written = 0;
    c.in.clear();
    c.state = State::kWriting;
    c.started = Clock::now();
    Drive(c);
  }

  // Advances one connection as far as it goes without blocking.
  void Drive(Conn& c) {
    for (;;) {
      if (c.state == State::kPausing) return;
      if (c.state == State::kConnecting) {
        c.state = State::kHandshake;
      }
      if (c.state == State::kHandshake) {
        int r = SSL_do_handshake(c.ssl);
        if (r == 1) {
          Start(c);
          return;
        }
        int e = SSL_get_error(c.ssl, r);
        if (e == SSL_ERROR_WANT_READ) return Watch(c, EPOLLIN, EPOLL_CTL_MOD);
        if (e == SSL_ERROR_WANT_WRITE) return Watch(c, EPOLLOUT, EPOLL_CTL_MOD);
        return Reset(c);
      }
      if (c.state == State::kWriting) {
        while (c.written < c.out.size()) {
          int r = SSL_write(c.ssl, c.out.data() + c.written,
                            static_cast<int>(c.out.size() - c.written));
          if (r > 0) {
            c.written += static_cast<size_t>(r);
            continue;
          }
          int e = SSL_get_error(c.ssl, r);
          if (e == SSL_ERROR_WANT_WRITE) return Watch(c, EPOLLOUT, EPOLL_CTL_MOD);
          if (e == SSL_ERROR_WANT_READ) return Watch(c, EPOLLIN, EPOLL_CTL_MOD);
          return Reset(c);
        }
        c.state = State::kReading;
      }
      if (c.state == State::kReading) {
        char buf[16384];
        for (;;) {
          int r = SSL_read(c.ssl, buf, sizeof buf);
          if (r > 0) {
            c.in.append(buf, static_cast<size_t>(r));
            if (Complete(c)) break;
            continue;
          }
          int e = SSL_get_error(c.ssl, r);
          if (e == SSL_ERROR_WANT_READ) return Watch(c, EPOLLIN, EPOLL_CTL_MOD);
          if (e == SSL_ERROR_WANT_WRITE) return Watch(c, EPOLLOUT, EPOLL_CTL_MOD);
          return Reset(c);
        }
        // One response read: account it, then the next request on the same connection.
        auto now = Clock::now();
        int answer = std::atoi(c.in.c_str() + 9);
        if (answer != 200) Failed();
        if (opt->players && answer == 200) {
          PlayerAnswered(c, std::string_view(c.in).substr(c.in.find("\r\n\r\n") + 4));
        }
        if (c.started >= measure_from && now <= measure_to) {
          hist.Add(static_cast<uint64_t>(
              std::chrono::duration_cast<std::chrono::microseconds>(now - c.started).count()));
          ++done;
          ++c.served;
          size_t body_at = c.in.find("\r\n\r\n") + 4;
          if (answer != 200) {
            ++errors;
          } else if (!opt->expect.empty() &&
                     c.in.compare(body_at, opt->expect.size(), opt->expect) != 0) {
            ++unexpected;
          }
        }
        bool closing = c.in.find("Connection: close") != std::string::npos ||
                       c.in.find("connection: close") != std::string::npos;
        // A player ends its run with an answer, not an exchange in the air.
        if (opt->players && answer == 200 && now >= measure_to) {
          c.finished = true;
          epoll_ctl(ep, EPOLL_CTL_DEL, c.fd, nullptr);
          return;
        }
        if (answer != 200) c.resume_at = now + kPause;
        if (closing) return Reset(c);
        if (Paused(c)) return;
        c.out = Request(c);
        c.written = 0;
        c.in.clear();
        c.state = State::kWriting;
        c.started = Clock::now();
      }
    }
  }

  // True once the headers and the announced body are in. Without a length header the body counts
  // as empty. With the blank line at 80 and a length of 1, 85 bytes are needed.
  static bool Complete(const Conn& c) {
    size_t end = c.in.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    size_t len = 0;
    for (const char* key : {"Content-Length: ", "content-length: "}) {
      size_t at = c.in.find(key);
      if (at != std::string::npos && at < end)
        len = std::strtoul(c.in.c_str() + at + 16, nullptr, 10);
    }
    return c.in.size() >= end + 4 + len;
  }

  void Run(int count, long first_index, Clock::time_point stop_at) {
    ep = epoll_create1(0);
    conns.resize(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
      conns[k].account = opt->account_offset + (first_index + k) % opt->accounts;
      conns[k].index = first_index + k;
      conns[k].request_id = NewRequestId();
      Open(conns[k]);
    }
    std::vector<epoll_event> events(256);
    // Players get up to 30 s more to have their last exchange answered.
    auto unfinished = [&] {
      if (!opt->players || Clock::now() > stop_at + std::chrono::seconds(30)) return false;
      for (const Conn& c : conns) {
        if (!c.finished) return true;
      }
      return false;
    };
    while (Clock::now() < stop_at || unfinished()) {
      int n = epoll_wait(ep, events.data(), static_cast<int>(events.size()), 50);
      for (int k = 0; k < n; ++k) Drive(*static_cast<Conn*>(events[k].data.ptr));
      auto now = Clock::now();
      for (Conn& c : conns) {
        if (c.state != State::kPausing || now < c.resume_at) continue;
        if (c.fd < 0) {
          Open(c);
        } else {
          Start(c);
        }
      }
    }
    for (auto& c : conns) {
      if (c.served > 0) ++served_conns;
      SSL_free(c.ssl);
      close(c.fd);
    }
    close(ep);
  }
};

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: load_tool --port P --ca FILE [--host 127.0.0.1] [--path /api/index/X]\n"
               "  [--body TEMPLATE ({name} {token})] [--connections N] [--threads T]\n"
               "  [--duration S] [--warmup S] [--accounts K] [--account-offset O]\n"
               "  [--random-accounts] [--expect PREFIX] [--label TEXT] [--sources N]\n"
               "  [--players [--report FILE]]\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  std::string label;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (a == "--host")
      opt.host = next();
    else if (a == "--port")
      opt.port = std::atoi(next().c_str());
    else if (a == "--ca")
      opt.ca = next();
    else if (a == "--path")
      opt.path = next();
    else if (a == "--body")
      opt.body = next();
    else if (a == "--connections")
      opt.connections = std::atoi(next().c_str());
    else if (a == "--threads")
      opt.threads = std::atoi(next().c_str());
    else if (a == "--duration")
      opt.duration = std::atof(next().c_str());
    else if (a == "--warmup")
      opt.warmup = std::atof(next().c_str());
    else if (a == "--accounts")
      opt.accounts = std::atol(next().c_str());
    else if (a == "--account-offset")
      opt.account_offset = std::atol(next().c_str());
    else if (a == "--random-accounts")
      opt.random_accounts = true;
    else if (a == "--expect")
      opt.expect = next();
    else if (a == "--label")
      label = next();
    else if (a == "--sources")
      opt.sources = std::atoi(next().c_str());
    else if (a == "--players")
      opt.players = true;
    else if (a == "--report")
      opt.report = next();
    else
      Usage();
  }
  // Only this machine is ever a target.
  in_addr probe{};
  if (inet_pton(AF_INET, opt.host.c_str(), &probe) != 1 || (ntohl(probe.s_addr) >> 24) != 127) {
    std::fprintf(stderr, "load_tool: only loopback addresses (127.0.0.0/8)\n");
    return 2;
  }
  if (opt.ca.empty() || opt.connections < 1 || opt.threads < 1 || opt.accounts < 1 ||
      opt.duration <= 0 || opt.duration > 600) {
    Usage();
  }
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &lim);

  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  if (SSL_CTX_load_verify_locations(ctx, opt.ca.c_str(), nullptr) != 1) {
    std::fprintf(stderr, "load_tool: cannot load %s\n", opt.ca.c_str());
    return 2;
  }
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);

  int threads = std::min(opt.threads, opt.connections);
  auto t0 = Clock::now();
  auto from =
      t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(opt.warmup));
  auto to = from + std::chrono::duration_cast<Clock::duration>(
                       std::chrono::duration<double>(opt.duration));
  std::vector<Worker> workers(static_cast<size_t>(threads));
  std::vector<std::thread> pool;
  int given = 0;
  for (int t = 0; t < threads; ++t) {
    int count = opt.connections / threads + (t < opt.connections % threads ? 1 : 0);
    workers[t].opt = &opt;
    workers[t].ctx = ctx;
    workers[t].measure_from = from;
    workers[t].measure_to = to;
    workers[t].t0 = t0;
    // The run, and the 30 s players may take after it to get their last answers.
    workers[t].error_seconds.assign(static_cast<size_t>(opt.warmup + opt.duration) + 32, 0);
    pool.emplace_back([&, t, count, given] { workers[t].Run(count, given, to); });
    given += count;
  }
  for (auto& th : pool) th.join();

  Histogram all;
  uint64_t done = 0, errors = 0, unexpected = 0, conn_errors = 0, served = 0;
  for (auto& w : workers) {
    served += w.served_conns;
    all.Merge(w.hist);
    done += w.done;
    errors += w.errors;
    unexpected += w.unexpected;
    conn_errors += w.conn_errors;
  }
  std::printf(
      "%-28s conns=%-5d served=%-5lu rps=%-8.0f p50=%.2fms p99=%.2fms errors=%lu unexpected=%lu "
      "reconnects=%lu\n",
      label.c_str(), opt.connections, static_cast<unsigned long>(served),
      static_cast<double>(done) / opt.duration, all.Percentile(0.50) / 1000.0,
      all.Percentile(0.99) / 1000.0, static_cast<unsigned long>(errors),
      static_cast<unsigned long>(unexpected), static_cast<unsigned long>(conn_errors));
  if (opt.players) {
    std::vector<uint8_t> seconds(workers[0].error_seconds.size(), 0);
    for (auto& w : workers) {
      for (size_t k = 0; k < seconds.size(); ++k) seconds[k] |= w.error_seconds[k];
    }
    // Seconds from the start in which some player got an error, as ranges.
    int bad = 0;
    std::string ranges;
    for (size_t k = 0; k < seconds.size(); ++k) {
      if (!seconds[k]) continue;
      ++bad;
      if (k > 0 && seconds[k - 1]) continue;
      size_t end = k;
      while (end + 1 < seconds.size() && seconds[end + 1]) ++end;
      ranges += (ranges.empty() ? "" : ",") + std::to_string(k) + "-" + std::to_string(end);
    }
    std::printf("error_seconds=%d at=%s\n", bad, ranges.empty() ? "none" : ranges.c_str());
  }
  if (!opt.report.empty()) {
    FILE* out = std::fopen(opt.report.c_str(), "w");
    if (!out) return 1;
    for (auto& w : workers) {
      for (auto& c : w.conns) {
        std::fprintf(out, "%s\t%ld\t%ld\t%d\n", bench::AccountName(c.account).c_str(),
                     c.told.debits, c.told.credits, c.finished ? 0 : 1);
      }
    }
    std::fclose(out);
  }
  SSL_CTX_free(ctx);
  return 0;
}
