#pragma once
// Shared test scaffolding: temporary folders, a throwaway PostgreSQL, a game service on either
// backend with a hand-moved clock, and an HTTPS server with a libcurl client.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gameserver/Database.h"
#include "gameserver/GameService.h"
#include "gameserver/HttpServer.h"
#include "gameserver/Options.h"

namespace gstest {

// 2024-03-07 04:00 UTC = 12:00 in the game's default time zone (UTC+8).
constexpr int64_t kStart = 1709784000;
constexpr int64_t kDay = 86400;

using Fields = std::vector<std::pair<std::string, std::string>>;

std::string FormEncode(const Fields& fields);
std::vector<std::string> Split(const std::string& text, char sep);

// The value of one series in a Prometheus text exposition, -1 when it is missing.
double MetricSample(const std::string& text, const std::string& series);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// One PostgreSQL cluster per test process, started from the distribution's binaries in a
// temporary folder and stopped at exit. Throws when the binaries are missing.
class PgCluster {
 public:
  static PgCluster& Get();
  // A new empty database; returns its connection URL.
  std::string NewDatabase();
  ~PgCluster();

 private:
  PgCluster();
  std::string dir_;
  std::string bin_;
  int port_ = 0;
  int next_db_ = 0;
};

// "sqlite" or "postgres": where a fresh database of that kind is (for gs::Database::Open).
std::string NewBackend(const std::string& backend, const TempDir& dir);

struct Player {
  std::string name;
  std::string token;
};

// The game service on a fresh database, called directly.
class Service {
 public:
  explicit Service(const std::string& backend, gs::GameOptions opt = FastOptions());
  static gs::GameOptions FastOptions();

  gs::Reply Raw(const std::string& endpoint, const Fields& fields,
                const std::string& remote = "198.51.100.7");
  // The body of an answer with status 200, or 401 (a refused token).
  std::string Call(const std::string& endpoint, const Fields& fields,
                   const std::string& remote = "198.51.100.7");
  // Fields + the player's name and token, the way the client sends them.
  std::string As(const Player& p, const std::string& endpoint, Fields fields = {});

  Player Guest(const std::string& save = kSave);
  Player Register(const std::string& name, const std::string& save = kSave);
  void Credit(const Player& p, const std::string& currency, int64_t amount);
  // `n` guests holding 2000 premium and 100 stones each, for the ledger races.
  std::vector<Player> FundedGuests(int n);

  int64_t Balance(const Player& p, const std::string& currency);
  int64_t LedgerSum(const Player& p, const std::string& currency);
  // Every row of the tables a request may change, as text, to compare before and after.
  std::string Snapshot();

  static const std::string kSave;
  TempDir dir;
  gs::ManualClock clock{kStart};
  std::string db_spec;
  std::unique_ptr<gs::Database> db;
  std::unique_ptr<gs::GameService> service;
};

// `service` behind the real HTTPS server on an ephemeral loopback port, routed as the server
// binary routes; the certificate pair is made in `tls_dir`. `base` gives the limits.
std::unique_ptr<gs::HttpServer> ServeHttps(gs::GameService& service, const std::string& tls_dir,
                                           gs::HttpOptions base = {});

// The service behind the real HTTPS server.
class HttpsService : public Service {
 public:
  explicit HttpsService(const std::string& backend, gs::GameOptions opt = FastOptions(),
                        gs::HttpOptions http_opt = {});
  ~HttpsService();
  std::string url(const std::string& endpoint) const;
  std::string ca() const { return ca_; }

  std::unique_ptr<gs::HttpServer> http;

 private:
  std::string ca_;
};

struct HttpResult {
  long status = 0;
  std::string body;
  std::string headers;  // the answer's header lines as sent
  bool transport_error = false;
};

// A libcurl client trusting the test certificate; keeps its connection alive between posts.
class Client {
 public:
  explicit Client(std::string ca);
  ~Client();
  HttpResult Post(const std::string& url, const std::string& body,
                  const std::vector<std::string>& headers = {});
  HttpResult Get(const std::string& url);

 private:
  std::string ca_;
  void* curl_;
};

// The server binary as a child process, its output in `dir`/server.log.
class ServerProcess {
 public:
  explicit ServerProcess(std::string dir) : dir_(std::move(dir)) {}
  ~ServerProcess();
  // Runs the binary with `args` and `--port-file`; true once it listens.
  bool Start(const std::vector<std::string>& args);
  // The usual flags for a test server on `db_spec`, certificate pair in `dir`/tls.
  std::vector<std::string> TestFlags(const std::string& db_spec) const;
  // Sends `sig` and returns the wait status.
  int Stop(int sig);
  int port() const { return port_; }
  std::string url(const std::string& path) const;
  std::string ca() const { return dir_ + "/tls/cert.pem"; }
  std::string log() const;

 private:
  std::string dir_;
  int pid_ = 0;
  int port_ = 0;
};

}  // namespace gstest
