// gameserver: the game's HTTPS server. See docs/gameserver.md.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "gameserver/Admin.h"
#include "gameserver/Config.h"
#include "gameserver/Form.h"
#include "gameserver/GameService.h"
#include "gameserver/HttpServer.h"
#include "gameserver/JsonLog.h"
#include "gameserver/Routes.h"
#include "gameserver/Tls.h"

namespace {

constexpr const char* kUsage =
    "usage: gameserver [--config FILE] [--listen ADDR:PORT]\n"
    "                  [--db sqlite:PATH|PATH|postgresql://...]\n"
    "                  (--cert FILE --key FILE | --self-signed DIR)\n"
    "                  [--utc-offset HOURS] [--io-threads N] [--workers N] [--fast-hash]\n"
    "                  [--port-file FILE] [--trust-forwarded] [--limit NAME=VALUE]...\n"
    "                  [--drain-seconds N] [--db-retry-seconds N] [--access-log]\n"
    "       gameserver [--config FILE] [--db ...] --set-vip NAME LEVEL | --ban NAME\n"
    "                  | --unban NAME | --credit NAME masonry|talent AMOUNT\n"
    "                  | --backup FILE | --restore FILE\n"
    "       gameserver [--config FILE] [--db ...] --remove-idle-guests\n";

// Ends the process with status 2, so code after a failed check can rely on valid input. A refused
// admin command or a runtime error gives status 1 instead.
[[noreturn]] void Usage(const std::string& problem) {
  std::fprintf(stderr, "gameserver: %s\n%s", problem.c_str(), kUsage);
  std::exit(2);
}

// The bounds of one billion either way fit an int, so the cast cannot change the value. Text that
// does not parse and numbers out of range end in the same usage message, which names the option
// through `what`.
int IntArg(const std::string& text, const char* what) {
  auto v = gs::ParseInt(text);
  if (!v || *v < -1'000'000'000 || *v > 1'000'000'000) Usage(std::string("bad ") + what);
  return static_cast<int>(*v);
}

// The limits an operator may set with --limit NAME=VALUE (docs/gameserver.md, "Operating it").
struct Limit {
  const char* name;
  // Each table row sets one of these two member pointers and leaves the other null; SetLimit
  // writes through the one that is set.
  int gs::GameOptions::*game;
  int gs::HttpOptions::*http;
};
constexpr Limit kLimits[] = {
    {"login-per-name-address", &gs::GameOptions::login_fail_account, nullptr},
    {"login-per-address", &gs::GameOptions::login_fail_address, nullptr},
    {"login-per-name", &gs::GameOptions::login_fail_name, nullptr},
    {"login-window", &gs::GameOptions::login_lock_seconds, nullptr},
    {"registrations-per-address", &gs::GameOptions::registrations_per_address, nullptr},
    {"registrations-per-network", &gs::GameOptions::registrations_per_network, nullptr},
    {"registration-window", &gs::GameOptions::registration_window_seconds, nullptr},
    {"guests-per-address", &gs::GameOptions::guests_per_address, nullptr},
    {"guests-per-network", &gs::GameOptions::guests_per_network, nullptr},
    {"guest-window", &gs::GameOptions::guest_window_seconds, nullptr},
    {"new-save-bytes-per-network", &gs::GameOptions::new_save_bytes_per_network, nullptr},
    {"audits-per-day", &gs::GameOptions::audits_per_day, nullptr},
    {"retired-token-days", &gs::GameOptions::retired_token_days, nullptr},
    {"audit-keep-days", &gs::GameOptions::audit_keep_days, nullptr},
    {"guest-keep-days", &gs::GameOptions::guest_keep_days, nullptr},
    {"guest-tidy-percent", &gs::GameOptions::guest_tidy_percent, nullptr},
    {"hash-slots", &gs::GameOptions::hash_slots, nullptr},
    {"hash-queue", &gs::GameOptions::hash_queue, nullptr},
    {"hash-wait-seconds", &gs::GameOptions::hash_wait_seconds, nullptr},
    {"registration-repeat-seconds", &gs::GameOptions::registration_repeat_seconds, nullptr},
    {"connections-per-address", nullptr, &gs::HttpOptions::connections_per_address},
    {"max-connections", nullptr, &gs::HttpOptions::max_connections},
    {"handshake-seconds", nullptr, &gs::HttpOptions::handshake_seconds},
    {"idle-seconds", nullptr, &gs::HttpOptions::idle_seconds},
    {"min-body-rate", nullptr, &gs::HttpOptions::min_body_rate},
    {"body-grace-seconds", nullptr, &gs::HttpOptions::body_grace_seconds},
};

// The byte-sized limits are given in MiB.
void SetLimit(const std::string& text, gs::GameOptions& game, gs::HttpOptions& http) {
  size_t eq = text.find('=');
  if (eq == std::string::npos) Usage("--limit wants NAME=VALUE");
  std::string name = text.substr(0, eq);
  int value = IntArg(text.substr(eq + 1), "--limit value");
  if (value < 0) Usage("a limit is not negative");
  if (name == "free-space-reserve-mib") {
    game.free_space_reserve = int64_t{value} << 20;
    return;
  }
  if (name == "body-budget-mib") {
    http.body_budget = size_t{static_cast<unsigned>(value)} << 20;
    return;
  }
  if (name == "body-share-mib") {
    http.body_share = size_t{static_cast<unsigned>(value)} << 20;
    return;
  }
  if (name == "connection-memory-mib") {
    http.connection_memory = size_t{static_cast<unsigned>(value)} << 20;
    return;
  }
  for (const Limit& l : kLimits) {
    if (name != l.name) continue;
    if (l.game) game.*l.game = value;
    if (l.http) http.*l.http = value;
    return;
  }
  Usage("unknown limit " + name);
}

// "127.0.0.1:8443", "[::1]:8443".
void SplitListen(const std::string& text, gs::HttpOptions& opt) {
  // The last colon splits off the port, so an IPv6 address keeps its own colons: "[::1]:8443"
  // gives "[::1]" and 8443, and the brackets are then stripped to leave "::1".
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) Usage("--listen wants ADDR:PORT");
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  int port = IntArg(text.substr(colon + 1), "port");
  // Port 0 passes this check, which is why main reports server.port() and not the number asked
  // for.
  if (port < 0 || port > 65535) Usage("bad port");
  opt.address = host;
  opt.port = static_cast<uint16_t>(port);
}

// Lifts the soft limit on open files to the hard limit, which needs no privilege. Each connection
// uses a descriptor, so the soft limit would otherwise cap them. A failure is ignored and leaves
// the old limit in force.
void RaiseFileLimit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
}

int RunAdmin(gs::Database& db, const std::vector<std::string>& cmd, const gs::Clock& clock) {
  if (cmd[0] == "--backup") {
    db.Backup(cmd[1]);
    return 0;
  }
  if (cmd[0] == "--restore") {
    db.Restore(cmd[1]);
    return 0;
  }
  auto conn = db.Connect();
  bool ok = false;
  if (cmd[0] == "--set-vip") {
    int vip = IntArg(cmd[2], "vip level");
    if (vip < 0 || vip > 3) Usage("vip is 0..3");
    ok = gs::AdminSetVip(*conn, cmd[1], vip);
  } else if (cmd[0] == "--ban" || cmd[0] == "--unban") {
    ok = gs::AdminBan(*conn, cmd[1], cmd[0] == "--ban");
  } else {
    auto amount = gs::ParseInt(cmd[3]);
    if (!amount) Usage("bad amount");
    ok = gs::AdminCredit(*conn, cmd[1], cmd[2], *amount, clock.Now());
  }
  if (!ok) std::fprintf(stderr, "gameserver: no such account, or the change is refused\n");
  return ok ? 0 : 1;
}

// What the flags and the config file set.
struct Settings {
  gs::HttpOptions http;
  gs::GameOptions game;
  std::string db_spec = "sqlite:gameserver.db";
  std::string self_signed;
  std::string port_file;
  int drain_seconds = 20;
  std::vector<std::string> admin;
};

// Applied in order, so a later flag overrides an earlier one (and the command line the config
// file, whose flags come first).
void ApplyFlags(const std::vector<std::string>& args, Settings& set) {
  gs::HttpOptions& http = set.http;
  gs::GameOptions& game = set.game;
  std::vector<std::string>& admin = set.admin;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto next = [&]() -> const std::string& {
      if (i + 1 >= args.size()) Usage(a + " needs a value");
      return args[++i];
    };
    if (a == "--config") {
      next();  // read before the other flags
    } else if (a == "--listen") {
      SplitListen(next(), http);
    } else if (a == "--db") {
      set.db_spec = next();
    } else if (a == "--cert") {
      http.cert_file = next();
    } else if (a == "--key") {
      http.key_file = next();
    } else if (a == "--self-signed") {
      set.self_signed = next();
    } else if (a == "--utc-offset") {
      game.utc_offset_hours = IntArg(next(), "--utc-offset");
      if (game.utc_offset_hours < -12 || game.utc_offset_hours > 14) Usage("bad --utc-offset");
    } else if (a == "--io-threads") {
      http.io_threads = IntArg(next(), "--io-threads");
    } else if (a == "--workers") {
      http.workers = IntArg(next(), "--workers");
    } else if (a == "--fast-hash") {
      game.fast_hash = true;
    } else if (a == "--port-file") {
      set.port_file = next();
    } else if (a == "--trust-forwarded") {
      http.trust_forwarded = true;
    } else if (a == "--access-log") {
      http.access_log = true;
    } else if (a == "--limit") {
      SetLimit(next(), game, http);
    } else if (a == "--drain-seconds") {
      set.drain_seconds = IntArg(next(), "--drain-seconds");
      if (set.drain_seconds < 0) Usage("--drain-seconds is not negative");
    } else if (a == "--db-retry-seconds") {
      int seconds = IntArg(next(), "--db-retry-seconds");
      if (seconds < 0 || seconds > 3600) Usage("--db-retry-seconds is 0..3600");
      game.db_retry_ms = seconds * 1000;
    } else if (a == "--set-vip" && i + 2 < args.size()) {
      admin = {a, args[i + 1], args[i + 2]};
      i += 2;
    } else if ((a == "--ban" || a == "--unban" || a == "--backup" || a == "--restore") &&
               i + 1 < args.size()) {
      admin = {a, args[i + 1]};
      i += 1;
    } else if (a == "--remove-idle-guests") {
      admin = {a};
    } else if (a == "--credit" && i + 3 < args.size()) {
      admin = {a, args[i + 1], args[i + 2], args[i + 3]};
      i += 3;
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else {
      Usage("unknown argument " + a);
    }
  }
}

// The config file's flags, then the command line's.
Settings Parse(const std::vector<std::string>& args) {
  Settings set;
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] != "--config") continue;
    try {
      ApplyFlags(gs::ReadConfigFile(args[i + 1]), set);
    } catch (const gs::ConfigError& e) {
      Usage(e.what());
    }
  }
  ApplyFlags(args, set);
  return set;
}

}  // namespace

int main(int argc, char** argv) {
  Settings set = Parse(std::vector<std::string>(argv + 1, argv + argc));
  gs::HttpOptions& http = set.http;
  const std::vector<std::string>& admin = set.admin;

  try {
    auto db = gs::Database::Open(set.db_spec);
    gs::SystemClock clock;
    // Migrates the schema before anything else touches the database.
    gs::GameService service(*db, clock, set.game);
    if (admin.size() == 1) {
      service.Tidy(gs::GameService::Guests::kApproved);
      return 0;
    }
    if (!admin.empty()) return RunAdmin(*db, admin, clock);

    if (!set.self_signed.empty()) {
      auto pair = gs::EnsureSelfSigned(set.self_signed);
      http.cert_file = pair.cert_file;
      http.key_file = pair.key_file;
    }
    if (http.cert_file.empty() || http.key_file.empty()) {
      Usage("give --cert and --key, or --self-signed DIR");
    }
    RaiseFileLimit();

    // Signals go to the waiting main thread only.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    gs::HttpServer* running = nullptr;
    gs::HttpServer server(http, gs::GameRoutes(service, [&running] { return running->draining(); }),
                          gs::GameQueue(service));
    running = &server;
    server.Start();
    if (!set.port_file.empty()) {
      std::ofstream(set.port_file) << server.port() << "\n";
    }
    gs::LogLine("info", "listening",
                {{"url", "https://" + http.address + ":" + std::to_string(server.port())},
                 {"db", db->dialect() == gs::Dialect::kSqlite ? "sqlite" : "postgresql"}});
    int sig = 0;
    sigwait(&stop_signals, &sig);
    gs::LogLine("info", "draining", {{"seconds", std::to_string(set.drain_seconds)}});
    bool answered = server.Drain(std::chrono::seconds(set.drain_seconds));
    gs::LogLine(answered ? "info" : "warn",
                answered ? "stopped: every request answered"
                         : "stopped: requests still running at the drain bound");
  } catch (const std::exception& e) {
    gs::LogLine("error", "stopped", {{"error", e.what()}});
    return 1;
  }
  return 0;
}
