// What an operator relies on: the config file, the health and metrics routes, the JSON log and
// the graceful stop on SIGTERM.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "Fixtures.h"
#include "Hammer.h"
#include "gameserver/Config.h"
#include "gameserver/JsonLog.h"
#include "gameserver/Metrics.h"

namespace gstest {
namespace {

using Flags = std::vector<std::string>;

TEST(Config, LinesBecomeFlagsInOrder) {
  const std::string text =
      "# production\n"
      "listen = 0.0.0.0:8443\n"
      "\n"
      "  db =  postgresql://game@db1:5432,db2:5432/game?target_session_attrs=read-write \r\n"
      "fast-hash = false\n"
      "trust-forwarded = true\n"
      "limit = login-per-address=40\n"
      "limit = guests-total=7200\n";
  EXPECT_EQ(gs::ConfigFlags(text),
            (Flags{"--listen", "0.0.0.0:8443", "--db",
                   "postgresql://game@db1:5432,db2:5432/game?target_session_attrs=read-write",
                   "--trust-forwarded", "--limit", "login-per-address=40", "--limit",
                   "guests-total=7200"}));
}

TEST(Config, RefusalsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"listen = :1\nlisten\n", "config line 2: want NAME = VALUE"},
      {"colour = red\n", "config line 1: unknown setting colour"},
      {"# a support command is not a setting\nban = someone\n", "line 2: unknown setting ban"},
      {"fast-hash = yes\n", "line 1: --fast-hash wants true or false"},
      {"\n\nworkers =\n", "line 3: --workers needs a value"},
  };
  for (const Case& c : cases) {
    try {
      gs::ConfigFlags(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const gs::ConfigError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << e.what() << " for " << c.text;
    }
  }
}

TEST(JsonLog, LinesAreJsonWithTheRequestId) {
  gs::RequestScope outer("req-outer");
  std::string line = gs::LogJson("t", "error", "request failed", gs::RequestScope::Current(),
                                 {{"error", "quote \" back\\slash\nnew line \x01"}});
  ASSERT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1);  // one line, whatever the text holds
  auto j = nlohmann::json::parse(line);
  EXPECT_EQ(j["request_id"], "req-outer");
  EXPECT_EQ(j["error"], "quote \" back\\slash\nnew line \x01");
  {
    gs::RequestScope inner("req-inner");
    EXPECT_EQ(gs::RequestScope::Current(), "req-inner");
  }
  EXPECT_EQ(gs::RequestScope::Current(), "req-outer");
  EXPECT_FALSE(
      nlohmann::json::parse(gs::LogJson("t", "info", "up", "", {})).contains("request_id"));
}

TEST(JsonLog, RequestIdsFromCallersAreKeptOnlyWhenPlain) {
  EXPECT_EQ(gs::RequestId("lb-0a1B-77"), "lb-0a1B-77");
  for (std::string bad : {std::string(), std::string(65, 'a'), std::string("a b"),
                          std::string("x\"}"), std::string("a\nb")}) {
    std::string id = gs::RequestId(bad);
    EXPECT_EQ(id.size(), 16u) << bad;
    EXPECT_NE(id, bad);
  }
  EXPECT_NE(gs::RequestId(""), gs::RequestId(""));
}

TEST(Metrics, UnroutedPathsShareOneLabel) {
  gs::Metrics& m = gs::Metrics::Get();
  for (int i = 0; i < 100; ++i) m.Request("/api/index/made" + std::string(1, 'a' + i % 26), 404, 0);
  m.Request("/api/index/savenum?x=1", 200, 0.003);
  std::string text = m.Text();
  EXPECT_EQ(text.find("madea"), std::string::npos);
  EXPECT_NE(text.find("gameserver_requests_total{endpoint=\"other\",code=\"404\"}"),
            std::string::npos);
  EXPECT_NE(text.find("gameserver_request_seconds_bucket{endpoint=\"savenum\",le=\"0.005\"}"),
            std::string::npos);
}

class Operations : public ::testing::TestWithParam<std::string> {
 protected:
  HttpsService s{GetParam()};
  Client client{s.ca()};
  std::string Base(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(s.http->port()) + path;
  }
};

TEST_P(Operations, HealthReadinessAndMetricsFollowTheServer) {
  EXPECT_EQ(client.Get(Base("/healthz")).status, 200);
  EXPECT_EQ(client.Get(Base("/readyz")).status, 200);
  EXPECT_EQ(client.Post(Base("/readyz"), "").status, 405);

  const std::string total = "gameserver_requests_total{endpoint=\"savenum\",code=\"200\"}";
  const std::string count = "gameserver_request_seconds_count{endpoint=\"savenum\"}";
  std::string before = client.Get(Base("/metrics")).body;
  Player p = s.Guest();
  for (int i = 0; i < 3; ++i) {
    HttpResult r = client.Post(
        s.url("savenum"), FormEncode({{"username", p.name}, {"type", "3"}, {"logintime", p.token}}),
        {"X-Request-Id: from-the-balancer-1"});
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.headers.find("X-Request-Id: from-the-balancer-1"), std::string::npos) << r.headers;
  }
  std::string after = client.Get(Base("/metrics")).body;
  EXPECT_EQ(MetricSample(after, total), std::max(0.0, MetricSample(before, total)) + 3) << after;
  EXPECT_EQ(MetricSample(after, count), std::max(0.0, MetricSample(before, count)) + 3);
  EXPECT_GE(MetricSample(after, "gameserver_connections"), 1);

  // A schema this server does not write: not ready, though the process is up.
  s.service->pool().Acquire()->Exec("UPDATE schema_version SET version = 99");
  EXPECT_EQ(client.Get(Base("/readyz")).status, 503);
  EXPECT_EQ(client.Get(Base("/healthz")).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Backends, Operations, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

// The server binary configured by a file, overridden by a flag, stopped by SIGTERM under load.
class Binary : public ::testing::TestWithParam<std::string> {
 protected:
  Service s{GetParam()};
  ServerProcess server{s.dir.path()};
};

TEST_P(Binary, ConfigFileFlagsOverrideAndSigtermAnswersEveryAppliedRequest) {
  const std::vector<Player> players = s.FundedGuests(4);
  std::vector<HammerAccount> accounts;
  for (const Player& p : players) accounts.push_back({p.name, p.token});
  const std::string config = s.dir.path() + "/gameserver.conf";
  const std::string ignored_port_file = s.dir.path() + "/from-config";
  std::ofstream(config) << "db = " << s.db_spec << "\n"
                        << "self-signed = " << s.dir.path() << "/tls\n"
                        << "listen = 127.0.0.1:0\nfast-hash = true\nio-threads = 2\n"
                        << "workers = 8\naccess-log = true\nport-file = " << ignored_port_file
                        << "\n";
  // The command line's --port-file (the fixture's) wins over the file's.
  ASSERT_TRUE(server.Start({"--config", config})) << server.log();
  EXPECT_FALSE(std::ifstream(ignored_port_file).good());

  HammerResult burst;
  std::thread clients([&] {
    burst = RunHammer(server.url("/api/index/"), server.ca(), accounts, 24, 2.0, nullptr);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  int status = server.Stop(SIGTERM);
  clients.join();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_GT(burst.requests, 50u);
  // Nothing was applied without its answer reaching the client: the clients' own count of what
  // they were told is exactly what the ledger holds.
  for (size_t i = 0; i < players.size(); ++i) {
    EXPECT_EQ(s.Balance(players[i], "masonry"), s.LedgerSum(players[i], "masonry")) << i;
    EXPECT_EQ(s.Balance(players[i], "masonry"),
              2000 + burst.masonry_credits[i] - burst.masonry_debits[i])
        << i;
    EXPECT_EQ(s.Balance(players[i], "talent"),
              100 + burst.talent_credits[i] - burst.talent_debits[i])
        << i;
  }
  // Every log line is one JSON object; requests carry their id.
  std::istringstream log(server.log());
  int requests = 0;
  for (std::string line; std::getline(log, line);) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << line;
    if (j["msg"] == "request") {
      ++requests;
      EXPECT_EQ(j["request_id"].get<std::string>().size(), 16u);
    }
  }
  EXPECT_GT(requests, 50);
  EXPECT_NE(server.log().find("stopped: every request answered"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Backends, Binary, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace gstest
