// Peers that misbehave at the connection level: TLS they should not get, too many connections,
// handshakes never finished, bodies never finished, forged forwarded addresses.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "Fixtures.h"

namespace gstest {
namespace {

// What a tokenless refusernew gets from the endpoint itself: the mark of a request let through.
constexpr long kAnswered = 401;

// A TCP connection to the server from `source` (any 127.x address). The receive timeout is only
// a safety net, so a broken server fails the test instead of hanging it.
int Connect(uint16_t port, const char* source = "127.0.0.1") {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source, &from.sin_addr);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  timeval tv{20, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// True when the server closed the connection, false when the safety net ran out.
bool ClosedByServer(int fd) {
  char c;
  ssize_t n = recv(fd, &c, 1, 0);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

// A TLS client on a connection, offering `ciphers` up to `max_version`.
class TlsPeer {
 public:
  TlsPeer(int fd, const std::string& ca, const char* ciphers = nullptr,
          int max_version = TLS1_3_VERSION)
      : ctx_(SSL_CTX_new(TLS_client_method())), fd_(fd) {
    SSL_CTX_load_verify_locations(ctx_, ca.c_str(), nullptr);
    SSL_CTX_set_max_proto_version(ctx_, max_version);
    if (ciphers) SSL_CTX_set_cipher_list(ctx_, ciphers);
    ssl_ = SSL_new(ctx_);
    SSL_set_fd(ssl_, fd_);
  }
  ~TlsPeer() {
    SSL_free(ssl_);
    SSL_CTX_free(ctx_);
    close(fd_);
  }
  // The suite agreed on, nullopt when the handshake failed.
  std::optional<std::string> Handshake() {
    if (SSL_connect(ssl_) != 1) return std::nullopt;
    return SSL_get_cipher_name(ssl_);
  }
  int fd() const { return fd_; }
  std::string Read() {
    char buf[512];
    int n = SSL_read(ssl_, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }
  // False once the server has gone.
  bool Write(const std::string& data) {
    return SSL_write(ssl_, data.data(), static_cast<int>(data.size())) ==
           static_cast<int>(data.size());
  }

 private:
  SSL_CTX* ctx_;
  SSL* ssl_;
  int fd_;
};

TEST(HttpsAbuse, OnlyAeadSuitesInTheServersOrder) {
  HttpsService s("sqlite");
  uint16_t port = s.http->port();
  TlsPeer cbc(Connect(port), s.ca(), "ECDHE-ECDSA-AES128-SHA:ECDHE-ECDSA-AES256-SHA384:AES128-SHA",
              TLS1_2_VERSION);
  EXPECT_EQ(cbc.Handshake(), std::nullopt);
  TlsPeer aead(Connect(port), s.ca(),
               "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-ECDSA-AES256-GCM-SHA384:"
               "ECDHE-ECDSA-AES128-GCM-SHA256",
               TLS1_2_VERSION);
  EXPECT_EQ(aead.Handshake(), "ECDHE-ECDSA-AES128-GCM-SHA256");  // the server's first choice
}

// Connections past the per-address cap, and past the cap in all, are closed before TLS.
TEST(HttpsAbuse, ConnectionsAreCappedPerAddressAndInAll) {
  gs::HttpOptions h;
  h.connections_per_address = 4;
  h.max_connections = 6;
  HttpsService s("sqlite", Service::FastOptions(), h);
  uint16_t port = s.http->port();
  std::vector<int> held;
  for (int i = 0; i < 4; ++i) held.push_back(Connect(port));
  int extra = Connect(port);
  EXPECT_TRUE(ClosedByServer(extra));
  close(extra);
  for (int i = 0; i < 2; ++i) held.push_back(Connect(port, "127.0.0.2"));
  int seventh = Connect(port, "127.0.0.3");
  EXPECT_TRUE(ClosedByServer(seventh));
  close(seventh);
  // The admitted ones are served.
  TlsPeer last(held.back(), s.ca());
  held.pop_back();
  EXPECT_TRUE(last.Handshake());
  for (int fd : held) close(fd);
}

TEST(HttpsAbuse, UnfinishedHandshakesAreClosed) {
  gs::HttpOptions h;
  h.handshake_seconds = 1;
  HttpsService s("sqlite", Service::FastOptions(), h);
  int silent = Connect(s.http->port());
  EXPECT_TRUE(ClosedByServer(silent));
  close(silent);
  int halfway = Connect(s.http->port());
  ASSERT_EQ(send(halfway, "\x16\x03\x01", 3, 0), 3);  // the first bytes of a hello, no more
  EXPECT_TRUE(ClosedByServer(halfway));
  close(halfway);
}

// Connections that never send cost no TLS state, so they do not count against the connections'
// memory; those that begin TLS do, and one past the budget is closed.
TEST(HttpsAbuse, ConnectionsThatBeginTlsShareAMemoryBudget) {
  gs::HttpOptions h;
  h.connection_memory = 2 * gs::kSessionBytes;
  HttpsService s("sqlite", Service::FastOptions(), h);
  std::vector<int> silent;
  for (int i = 0; i < 8; ++i) silent.push_back(Connect(s.http->port()));
  TlsPeer first(Connect(s.http->port()), s.ca());
  TlsPeer second(Connect(s.http->port()), s.ca());
  EXPECT_TRUE(first.Handshake());
  EXPECT_TRUE(second.Handshake());
  TlsPeer third(Connect(s.http->port()), s.ca());
  EXPECT_FALSE(third.Handshake());
  for (int fd : silent) close(fd);
}

// A TLS 1.2 peer (nothing arrives after its handshake but the server's answer) from `source`
// that has sent a header announcing `length` body bytes and `sent` of them.
std::unique_ptr<TlsPeer> StartBody(HttpsService& s, const char* source, size_t length,
                                   size_t sent) {
  auto peer =
      std::make_unique<TlsPeer>(Connect(s.http->port(), source), s.ca(), nullptr, TLS1_2_VERSION);
  EXPECT_TRUE(peer->Handshake());
  EXPECT_TRUE(peer->Write("POST /api/index/refusernew HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                          std::to_string(length) + "\r\n\r\n" + std::string(sent, 'y')));
  return peer;
}

// True once the server has answered `peer` (within the safety net).
bool Answered(const TlsPeer& peer, int ms = 20000) {
  pollfd fd{peer.fd(), POLLIN, 0};
  return poll(&fd, 1, ms) == 1;
}

// Headers that announce big bodies reserve nothing: however many arrive, a player's save upload
// still fits the budget.
TEST(HttpsAbuse, AnnouncedBodiesReserveNothing) {
  gs::HttpOptions h;
  h.body_budget = 64 * 1024;
  HttpsService s("sqlite", Service::FastOptions(), h);
  std::vector<std::unique_ptr<TlsPeer>> hogs;
  for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
    for (int i = 0; i < 4; ++i) hogs.push_back(StartBody(s, from, 60000, 0));
  }
  Client c(s.ca());
  EXPECT_EQ(c.Post(s.url("refusernew"), "usersave=" + std::string(40000, 'x')).status, kAnswered);
  for (const auto& hog : hogs) EXPECT_FALSE(Answered(*hog, 0));
}

// Bytes that have arrived count, within a share per address and the budget in all; a small
// request is never counted, so a full budget does not make it wait. The bytes come back when
// their peer leaves.
TEST(HttpsAbuse, ArrivedBodiesShareTheBudgetPerAddress) {
  gs::HttpOptions h;
  h.body_budget = 64 * 1024;
  h.body_share = 24 * 1024;
  HttpsService s("sqlite", Service::FastOptions(), h);
  // Two bodies from one address: whichever the server counts second passes the share.
  std::unique_ptr<TlsPeer> same[2] = {StartBody(s, "127.0.0.2", 40000, 20000),
                                      StartBody(s, "127.0.0.2", 40000, 20000)};
  pollfd fds[2] = {{same[0]->fd(), POLLIN, 0}, {same[1]->fd(), POLLIN, 0}};
  ASSERT_EQ(poll(fds, 2, 20000), 1);  // the timeout is only a safety net
  int refused = fds[0].revents ? 0 : 1;
  EXPECT_TRUE(same[refused]->Read().starts_with("HTTP/1.1 503"));
  auto third = StartBody(s, "127.0.0.3", 40000, 20000);
  auto fourth = StartBody(s, "127.0.0.4", 40000, 20000);  // 60 000 of 65 536 bytes now held

  Client c(s.ca());
  auto status = [&](size_t size) {
    return c.Post(s.url("refusernew"), "usersave=" + std::string(size, 'x')).status;
  };
  // The peers' bytes are counted as the server reads them: ask until they all are.
  long big = kAnswered;
  for (int i = 0; i < 200 && big == kAnswered; ++i) big = status(20000);
  EXPECT_EQ(big, 503);
  EXPECT_EQ(status(12000), kAnswered);
  EXPECT_EQ(status(10), kAnswered);
  same[1 - refused].reset();
  long got = 503;
  for (int i = 0; i < 200 && got == 503; ++i) got = status(20000);
  EXPECT_EQ(got, kAnswered);
}

// A body that keeps below the minimum rate is cut once its grace is over.
TEST(HttpsAbuse, TricklingBodiesAreCut) {
  gs::HttpOptions h;
  h.body_grace_seconds = 1;
  h.min_body_rate = 1000;
  HttpsService s("sqlite", Service::FastOptions(), h);
  signal(SIGPIPE, SIG_IGN);  // a write may meet the cut
  auto peer = StartBody(s, "127.0.0.2", 40000, 100);
  auto start = std::chrono::steady_clock::now();
  // Ten bytes a second, against 1000.
  bool cut = false;
  for (int i = 0; i < 100 && !cut; ++i) {
    cut = Answered(*peer, 100);
    if (!cut) peer->Write("y");
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(cut);
  EXPECT_GE(seconds, 0.9);
  EXPECT_LT(seconds, 5);
}

// Behind a trusted proxy the login counts follow the address the proxy added; by default a
// forwarded header is not believed at all.
TEST(HttpsAbuse, ForwardedAddressesCountOnlyWhenTrusted) {
  auto attack_then_login = [](bool trusted) {
    gs::HttpOptions h;
    h.trust_forwarded = trusted;
    gs::GameOptions o = Service::FastOptions();
    o.login_fail_address = 20;
    HttpsService s("sqlite", o, h);
    s.Register("forward-one");
    Client c(s.ca());
    auto login = [&](const std::string& name, const std::string& pw, const std::string& xff) {
      return c
          .Post(s.url("formallogin"), FormEncode({{"username", name}, {"password", pw}}),
                {"X-Forwarded-For: " + xff})
          .body;
    };
    for (int i = 0; i < 20; ++i) {
      login("guess-" + std::to_string(i) + "x", "x1234",
            "10.9.9." + std::to_string(i) + ", 203.0.113.50");
    }
    std::string forged = login("forward-one", "secret-pw", "203.0.113.60, 203.0.113.50");
    std::string clean = login("forward-one", "secret-pw", "203.0.113.60");
    return forged.substr(0, 1) + clean.substr(0, 1);
  };
  EXPECT_EQ(attack_then_login(true), "12");
  EXPECT_EQ(attack_then_login(false), "11");
}

// Players behind one address register and sign in (one typo each) while a flood of logins from
// another network keeps the hash queue full: asked again after a short pause, as the game does,
// each gets in, never told a right password is wrong, and the one worker stays free for the
// rest, since logins wait in the hash queue, not on a worker.
TEST(HttpsAbuse, AHashFloodStarvesNoOtherAddress) {
  gs::GameOptions o = Service::FastOptions();
  o.hash_slots = 1;
  o.hash_queue = 6;
  o.login_fail_address = 1 << 20;
  gs::HttpOptions h;
  h.trust_forwarded = true;
  h.workers = 1;
  HttpsService s("sqlite", o, h);
  std::atomic<bool> stop{false};
  std::atomic<int> flood_busy{0};
  std::vector<std::thread> flood;
  for (int t = 0; t < 12; ++t) {
    flood.emplace_back([&, t] {
      Client c(s.ca());
      for (int i = 0; !stop; ++i) {
        std::string name = "nobody-" + std::to_string(t) + "-" + std::to_string(i);
        flood_busy +=
            c.Post(s.url("formallogin"), FormEncode({{"username", name}, {"password", "x1"}}),
                   {"X-Forwarded-For: 203.0.113.66"})
                .status == 503;
      }
    });
  }
  auto ask = [&](Client& c, const std::string& endpoint, const Fields& fields) {
    HttpResult r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
      r = c.Post(s.url(endpoint), FormEncode(fields), {"X-Forwarded-For: 198.51.100.77"});
      if (r.status == 503) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (r.status == 503 && std::chrono::steady_clock::now() < deadline);
    return r.body;
  };
  std::atomic<int> registered{0}, typo_refused{0}, signed_in{0}, checked{0};
  std::vector<std::thread> pupils;
  for (int t = 0; t < 8; ++t) {
    pupils.emplace_back([&, t] {
      Client c(s.ca());
      std::string name = "pupil-" + std::to_string(t);
      registered +=
          ask(c, "formalzc", {{"username", name}, {"password", "secret-pw"}, {"usersave", s.kSave}})
              .starts_with("1|");
      typo_refused += ask(c, "formallogin", {{"username", name}, {"password", "typo-pw"}}) == "1";
      signed_in +=
          ask(c, "formallogin", {{"username", name}, {"password", "secret-pw"}}).starts_with("2|");
      checked += c.Post(s.url("refusernew"), "usersave=x").status == kAnswered;
    });
  }
  for (auto& p : pupils) p.join();
  stop = true;
  for (auto& f : flood) f.join();
  EXPECT_EQ(registered.load(), 8);
  EXPECT_EQ(typo_refused.load(), 8);
  EXPECT_EQ(signed_in.load(), 8);
  EXPECT_EQ(checked.load(), 8);
  EXPECT_GT(flood_busy.load(), 0);
}

// A login whose caller hangs up while it waits for a hash thread is not hashed when its turn
// comes: the hashes go to those still waiting. One slow hash thread, 20 logins queued behind a
// first one and their connections closed, then one more that stays.
TEST(HttpsAbuse, AQueuedLoginWhoseCallerLeftIsNotHashed) {
  gs::GameOptions o;  // real argon2id: each hash takes long enough for the others to queue
  o.hash_slots = 1;
  HttpsService s("sqlite", o);
  // TLS 1.2, so that no ticket is left unread and a close is a plain FIN.
  auto connect = [&] {
    auto peer = std::make_unique<TlsPeer>(Connect(s.http->port()), s.ca(), nullptr, TLS1_2_VERSION);
    EXPECT_TRUE(peer->Handshake());
    return peer;
  };
  auto login = [](TlsPeer& peer, const std::string& name) {
    const std::string body = FormEncode({{"username", name}, {"password", "secret-pw"}});
    EXPECT_TRUE(peer.Write("POST /api/index/formallogin HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n" + body));
  };
  std::vector<std::unique_ptr<TlsPeer>> leavers;
  for (int i = 0; i < 21; ++i) leavers.push_back(connect());
  auto stayer = connect();
  const uint64_t before = s.service->PasswordHashes();
  for (size_t i = 0; i < leavers.size(); ++i) login(*leavers[i], "leaver-" + std::to_string(i));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // read and queued by then
  leavers.clear();
  login(*stayer, "stayer");
  ASSERT_TRUE(Answered(*stayer));
  EXPECT_TRUE(stayer->Read().starts_with("HTTP/1.1 200"));
  EXPECT_LE(s.service->PasswordHashes() - before, 8u)
      << "of 22, only the stayer and those hashed before the others left";
}

}  // namespace
}  // namespace gstest
