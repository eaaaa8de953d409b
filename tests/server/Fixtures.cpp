#include "Fixtures.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glob.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "gameserver/Admin.h"
#include "gameserver/Crypto.h"
#include "gameserver/Routes.h"
#include "gameserver/Tls.h"

namespace gstest {

// Tests count on these values: one hero allows 49 hero-level stones, and the 3 under resource
// makes the premium collection pay 60. It must hold no '|', because the login reply that carries
// it is split there and has to give four fields.
const std::string Service::kSave =
    R"({"user":{"1":{"exp":0,"lv":1,"sk":{"1":1},"att":0,"def":0,"life":0,"neng":0,"fea":[1]}},)"
    R"("def_user":1,"vip":0,"lv":1,"diff":1,"money":0,"resource":{"1":1,"3":3}})";

std::string FormEncode(const Fields& fields) {
  std::string out;
  static const char* hex = "0123456789ABCDEF";
  for (const auto& [k, v] : fields) {
    if (!out.empty()) out += '&';
    for (const std::string* part : {&k, &v}) {
      // Unsigned, because a byte above 0x7F could be negative as a plain char, which isalnum does
      // not accept and which would index before the table. 0xE6 becomes "%E6".
      for (unsigned char c : *part) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '~') {
          out += static_cast<char>(c);
        } else {
          out += '%';
          out += hex[c >> 4];
          out += hex[c & 15];
        }
      }
      // Comparing addresses tells key from value even when their texts are equal. The '=' also
      // leaves out non-empty after the first pair, so the next one gets its '&' even if that key
      // and value were empty.
      if (part == &k) out += '=';
    }
  }
  return out;
}

// Empty fields are kept, so n separators give n + 1 parts: "2|0|" gives three and "" gives one.
// Callers rely on this when they check the size and pick fields by index.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == sep) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

double MetricSample(const std::string& text, const std::string& series) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(series + " ")) return std::stod(line.substr(series.size() + 1));
  }
  return -1;
}

TempDir::TempDir() {
  char tmpl[] = "/tmp/gs-test-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

namespace {

// Binding to port 0 makes the kernel pick an unused loopback port, which getsockname then reads
// back.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// PostgreSQL refuses to run as root: as root, run its tools as the postgres user.
std::string AsPostgres(const std::string& cmd) {
  // Only the command itself runs as postgres; a redirection in cmd is carried out by the calling
  // shell, still as root.
  if (geteuid() == 0) return "runuser -u postgres -- " + cmd;
  return cmd;
}

void Run(const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("failed: " + cmd);
}

}  // namespace

PgCluster::PgCluster() {
  glob_t g{};
  if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &g) == 0 && g.gl_pathc > 0) {
    // glob returns its matches sorted, so the last is the highest version in text order, such as
    // 15 after 14.
    bin_ = std::filesystem::path(g.gl_pathv[g.gl_pathc - 1]).parent_path();
  }
  globfree(&g);
  if (bin_.empty()) {
    throw std::runtime_error(
        "PostgreSQL server binaries not found under /usr/lib/postgresql (install postgresql-15)");
  }
  char tmpl[] = "/tmp/gs-pg-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
  // mkdtemp gives access to the owner alone, so as root the directory must be handed to postgres
  // before initdb can write in it.
  if (geteuid() == 0) {
    passwd* pw = getpwnam("postgres");
    if (!pw) throw std::runtime_error("no postgres user");
    if (chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) throw std::runtime_error("chown failed");
  }
  port_ = FreePort();
  Run(AsPostgres(bin_ + "/initdb -D " + dir_ + "/data -U postgres -A trust -E UTF8 --no-locale" +
                 " --no-sync > " + dir_ + "/initdb.log 2>&1"));
  // With -w the call returns once the server accepts connections, or fails after 30 seconds, so
  // NewDatabase can connect at once. The socket goes into dir_ through -k, and fsync can be off
  // because the data is deleted with the cluster.
  Run(AsPostgres(bin_ + "/pg_ctl -D " + dir_ + "/data -l " + dir_ + "/log -w -t 30 -o \"-p " +
                 std::to_string(port_) + " -k " + dir_ +
                 " -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=300\"" +
                 " start > /dev/null"));
}

// Immediate mode skips the orderly shutdown, as the data is thrown away. Waiting for the stop
// comes first so that no server still writes to the files being removed.
PgCluster::~PgCluster() {
  std::system(
      AsPostgres(bin_ + "/pg_ctl -D " + dir_ + "/data -m immediate -w stop > /dev/null 2>&1")
          .c_str());
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

// Built at the first call, even with several threads calling, and destroyed at process exit. Runs
// that use only SQLite therefore need no PostgreSQL installed.
PgCluster& PgCluster::Get() {
  static PgCluster cluster;
  return cluster;
}

// The process id and a counter make names such as t4711_2. CREATE DATABASE needs a connection to
// an existing database, here "postgres", and cannot take the name as a bound parameter.
std::string PgCluster::NewDatabase() {
  std::string base = "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/";
  std::string name = "t";
  name += std::to_string(getpid());
  name += '_';
  name += std::to_string(next_db_++);
  auto admin = gs::OpenPostgres(base + "postgres");
  admin->Connect()->ExecScript("CREATE DATABASE " + name);
  return base + name;
}

std::string NewBackend(const std::string& backend, const TempDir& dir) {
  if (backend == "postgres") return PgCluster::Get().NewDatabase();
  return "sqlite:" + dir.path() + "/game.db";
}

gs::GameOptions Service::FastOptions() {
  gs::GameOptions opt;
  opt.fast_hash = true;
  return opt;
}

// Members are built in the order the class declares them, not the order of this list: dir has to
// precede db_spec, and db and clock have to precede service.
Service::Service(const std::string& backend, gs::GameOptions opt)
    : db_spec(NewBackend(backend, dir)),
      db(gs::Database::Open(db_spec)),
      service(std::make_unique<gs::GameService>(*db, clock, opt)) {}

gs::Reply Service::Raw(const std::string& endpoint, const Fields& fields,
                       const std::string& remote) {
  return service->Handle(endpoint, FormEncode(fields), remote);
}

std::string Service::Call(const std::string& endpoint, const Fields& fields,
                          const std::string& remote) {
  gs::Reply r = Raw(endpoint, fields, remote);
  // 401 carries the endpoint's refusal of the token, which the tests read from the body.
  EXPECT_TRUE(r.status == 200 || r.status == 401) << endpoint << " " << r.status;
  return r.body;
}

std::string Service::As(const Player& p, const std::string& endpoint, Fields fields) {
  fields.insert(fields.begin(), {"username", p.name});
  fields.emplace_back("logintime", p.token);
  return Call(endpoint, fields);
}

// An empty username asks for a new account. A refusal is the bare "0", which splits into one field
// and so throws here instead of giving a player without a token.
Player Service::Guest(const std::string& save) {
  auto f =
      Split(Call("savemembercode", {{"username", ""}, {"usersave", save}, {"masonry", "0"}}), '_');
  if (f.size() != 13) throw std::runtime_error("no guest account");
  return {f[3], f[8]};
}

// The password is fixed because tests log in later with the same "secret-pw". Success is
// "1|token"; a refusal such as "3" has a single field.
Player Service::Register(const std::string& name, const std::string& save) {
  auto f = Split(
      Call("formalzc", {{"username", name}, {"password", "secret-pw"}, {"usersave", save}}), '|');
  if (f.size() != 2 || f[0] != "1") throw std::runtime_error("registration refused");
  return {name, f[1]};
}

// All guests come from the same default address, so with a limit of three per address the fourth
// would throw.
std::vector<Player> Service::FundedGuests(int n) {
  std::vector<Player> players;
  for (int i = 0; i < n; ++i) {
    players.push_back(Guest());
    Credit(players.back(), "masonry", 2000);
    Credit(players.back(), "talent", 100);
  }
  return players;
}

// Goes through AdminCredit, not a plain UPDATE, so the ledger gets its entry too and LedgerSum
// keeps matching Balance.
void Service::Credit(const Player& p, const std::string& currency, int64_t amount) {
  auto conn = service->pool().Acquire();
  if (!gs::AdminCredit(*conn, p.name, currency, amount, clock.Now())) {
    throw std::runtime_error("credit refused");
  }
}

// Returns -1 when the account does not exist, which tells a removed guest from one with nothing
// left. The currency is pasted in as a column name, so it must be one, such as masonry or talent.
int64_t Service::Balance(const Player& p, const std::string& currency) {
  auto conn = service->pool().Acquire();
  auto res = conn->Exec("SELECT " + currency + " FROM accounts WHERE name = ?", {p.name});
  return res.empty() ? -1 : res.rows[0][0].Int();
}

// SUM over no rows is NULL, which COALESCE turns into 0; an unknown account therefore gives 0
// here, not -1.
int64_t Service::LedgerSum(const Player& p, const std::string& currency) {
  auto conn = service->pool().Acquire();
  auto res = conn->Exec(
      "SELECT COALESCE(SUM(amount), 0) FROM ledger l JOIN accounts a ON a.id = l.account_id"
      " WHERE a.name = ? AND l.currency = ?",
      {p.name, currency});
  return res.rows[0][0].Int();
}

// Tests compare this text before and after refused calls, so each query needs its ORDER BY to give
// the same text for the same data. Login throttles are not included: a refused login may count
// there without changing the snapshot.
std::string Service::Snapshot() {
  auto conn = service->pool().Acquire();
  std::ostringstream out;
  for (const char* sql :
       {"SELECT id, name, token_hash, vip, masonry, talent, masonry_count, ad_count,"
        " last_check_day, tree_pool, tree_resets, level_stones, limited_bought FROM accounts"
        " ORDER BY id",
        "SELECT account_id, body FROM cloud_saves ORDER BY account_id",
        "SELECT id, account_id, amount, balance_after FROM ledger ORDER BY id",
        "SELECT id, kind, amount, redeemed_at FROM pending_grants ORDER BY id",
        "SELECT account_id, day, kind, n FROM daily_counts ORDER BY account_id, day, kind",
        "SELECT id, body FROM save_audit ORDER BY id"}) {
    for (const auto& row : conn->Exec(sql).rows) {
      for (const auto& cell : row) out << (cell.null ? "NULL" : cell.text) << '\t';
      out << '\n';
    }
    out << "--\n";
  }
  return out.str();
}

std::unique_ptr<gs::HttpServer> ServeHttps(gs::GameService& service, const std::string& tls_dir,
                                           gs::HttpOptions base) {
  auto pair = gs::EnsureSelfSigned(tls_dir);
  gs::HttpOptions opt = std::move(base);
  opt.port = 0;
  opt.cert_file = pair.cert_file;
  opt.key_file = pair.key_file;
  opt.io_threads = 2;
  opt.workers = 16;
  // Routed as in the server binary; readiness follows the server's own draining.
  auto running = std::make_shared<gs::HttpServer*>(nullptr);
  auto http = std::make_unique<gs::HttpServer>(
      opt, gs::GameRoutes(service, [running] { return (*running)->draining(); }),
      gs::GameQueue(service));
  *running = http.get();
  http->Start();
  return http;
}

HttpsService::HttpsService(const std::string& backend, gs::GameOptions opt,
                           gs::HttpOptions http_opt)
    : Service(backend, opt) {
  http = ServeHttps(*service, dir.path() + "/tls", std::move(http_opt));
  // A self-signed certificate is its own issuer, so clients can use the same file as their CA.
  ca_ = gs::EnsureSelfSigned(dir.path() + "/tls").cert_file;
}

// Runs before the base class is torn down, so no request is still using the service or database
// when they go.
HttpsService::~HttpsService() {
  http->Stop();
}

std::string HttpsService::url(const std::string& endpoint) const {
  return "https://127.0.0.1:" + std::to_string(http->port()) + "/api/index/" + endpoint;
}

namespace {

// curl delivers a body in pieces, hence the append, and treats a return value other than the size
// it offered as a failed transfer.
size_t Collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

}  // namespace

// One curl handle serves all requests of a client, so connections can be reused. Options persist
// too, and a handle must not be used by two threads at once.
Client::Client(std::string ca) : ca_(std::move(ca)), curl_(curl_easy_init()) {}
Client::~Client() {
  curl_easy_cleanup(static_cast<CURL*>(curl_));
}

HttpResult Client::Post(const std::string& url, const std::string& body,
                        const std::vector<std::string>& headers) {
  CURL* c = static_cast<CURL*>(curl_);
  HttpResult r;
  curl_slist* list = nullptr;
  for (const std::string& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CAINFO, ca_.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 0L);
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &r.headers);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
  CURLcode rc = curl_easy_perform(c);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(list);
  if (rc != CURLE_OK) {
    r.transport_error = true;
    return r;
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  return r;
}

HttpResult Client::Get(const std::string& url) {
  CURL* c = static_cast<CURL*>(curl_);
  HttpResult r;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CAINFO, ca_.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &r.headers);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (curl_easy_perform(c) != CURLE_OK) {
    r.transport_error = true;
    return r;
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  return r;
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) Stop(SIGKILL);
}

std::vector<std::string> ServerProcess::TestFlags(const std::string& db_spec) const {
  return {"--db",
          db_spec,
          "--self-signed",
          dir_ + "/tls",
          "--listen",
          "127.0.0.1:0",
          "--fast-hash",
          "--io-threads",
          "2",
          "--workers",
          "8"};
}

bool ServerProcess::Start(const std::vector<std::string>& args) {
  std::string port_file = dir_ + "/port";
  std::remove(port_file.c_str());
  port_ = 0;
  // Everything the child needs is made before fork: after it only exec-safe calls.
  std::string log_file = dir_ + "/server.log";
  std::vector<std::string> all = {GAMESERVER_BIN};
  all.insert(all.end(), args.begin(), args.end());
  all.insert(all.end(), {"--port-file", port_file});
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    int fd = open(log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    execv(GAMESERVER_BIN, argv.data());
    _exit(127);
  }
  // Bounded wait for the port file; the server takes well under a second.
  for (int i = 0; i < 600 && port_ == 0; ++i) {
    std::ifstream in(port_file);
    if (!(in >> port_)) {
      port_ = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  return port_ != 0;
}

int ServerProcess::Stop(int sig) {
  int status = 0;
  if (pid_ <= 0) return status;
  kill(pid_, sig);
  waitpid(pid_, &status, 0);
  pid_ = 0;
  return status;
}

std::string ServerProcess::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::string ServerProcess::log() const {
  std::ifstream in(dir_ + "/server.log");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace gstest
