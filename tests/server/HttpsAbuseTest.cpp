// Peers that misbehave at the connection level: TLS they should not get, too many connections,
// handshakes never finished, bodies never finished, forged forwarded addresses.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "Fixtures.h"

namespace gstest {
namespace {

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
  void Write(const std::string& data) {
    ASSERT_EQ(SSL_write(ssl_, data.data(), static_cast<int>(data.size())),
              static_cast<int>(data.size()));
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

// Two peers each starting a body of 40 000 bytes against a budget of 64 KiB: the second is
// refused (503) while the first holds its share, small requests still pass, and the share comes
// back when the first peer leaves.
TEST(HttpsAbuse, UnfinishedBodiesShareOneBudget) {
  gs::HttpOptions h;
  h.body_budget = 64 * 1024;
  HttpsService s("sqlite", Service::FastOptions(), h);
  std::unique_ptr<TlsPeer> hogs[2];
  for (auto& hog : hogs) {
    // TLS 1.2: nothing arrives after the handshake but the server's answer.
    hog = std::make_unique<TlsPeer>(Connect(s.http->port()), s.ca(), nullptr, TLS1_2_VERSION);
    ASSERT_TRUE(hog->Handshake());
    hog->Write("POST /api/index/refusernew HTTP/1.1\r\nHost: x\r\nContent-Length: 40000\r\n\r\n" +
               std::string(1000, 'y'));
  }
  pollfd fds[2] = {{hogs[0]->fd(), POLLIN, 0}, {hogs[1]->fd(), POLLIN, 0}};
  ASSERT_EQ(poll(fds, 2, 20000), 1);  // the timeout is only a safety net
  int refused = fds[0].revents ? 0 : 1;
  EXPECT_TRUE(hogs[refused]->Read().starts_with("HTTP/1.1 503")) << refused;

  Client c(s.ca());
  auto status = [&](size_t size) {
    return c.Post(s.url("refusernew"), "usersave=" + std::string(size, 'x')).status;
  };
  EXPECT_EQ(status(10), 200);
  EXPECT_EQ(status(40000), 503);
  hogs[1 - refused].reset();
  // The server sees the peer gone in its own time: ask until it has.
  long got = 503;
  for (int i = 0; i < 200 && got == 503; ++i) got = status(40000);
  EXPECT_EQ(got, 200);
}

// Behind a trusted proxy the login counts follow the address the proxy added; by default a
// forwarded header is not believed at all.
TEST(HttpsAbuse, ForwardedAddressesCountOnlyWhenTrusted) {
  auto attack_then_login = [](bool trusted) {
    gs::HttpOptions h;
    h.trust_forwarded = trusted;
    HttpsService s("sqlite", Service::FastOptions(), h);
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

}  // namespace
}  // namespace gstest
