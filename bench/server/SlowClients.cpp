// slow_clients: N TLS connections that each start a request with a large body and then trickle
// a byte a second, from rotating loopback source addresses (127.0.1.x, ...), for S seconds.
// Loopback targets only. Prints how many connections the server kept open and how many it shut.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Peer {
  int fd = -1;
  SSL* ssl = nullptr;
};

// Source 127.1.x.y: a different address for every connection, as separate players would have.
Peer Open(SSL_CTX* ctx, int port, int index) {
  Peer p;
  p.fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl((127u << 24) | (1u << 16) | static_cast<unsigned>(index + 1));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(p.fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(p.fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(p.fd);
    p.fd = -1;
    return p;
  }
  p.ssl = SSL_new(ctx);
  SSL_set_fd(p.ssl, p.fd);
  std::string head =
      "POST /api/index/refusernew HTTP/1.1\r\nHost: x\r\nContent-Length: 500000\r\n\r\nusersave=";
  if (SSL_connect(p.ssl) != 1 ||
      SSL_write(p.ssl, head.data(), static_cast<int>(head.size())) <= 0) {
    SSL_free(p.ssl);
    close(p.fd);
    p = {};
  }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: slow_clients PORT CA CONNECTIONS SECONDS\n");
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);  // a connection the server shut is counted, not fatal
  int port = std::atoi(argv[1]);
  int n = std::atoi(argv[3]);
  int seconds = std::atoi(argv[4]);
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_load_verify_locations(ctx, argv[2], nullptr);
  std::vector<Peer> peers;
  for (int i = 0; i < n; ++i) peers.push_back(Open(ctx, port, i));
  int opened = 0;
  for (const Peer& p : peers) opened += p.ssl != nullptr;
  std::printf("slow_clients: %d of %d connections opened\n", opened, n);
  std::fflush(stdout);
  for (int s = 0; s < seconds; ++s) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (Peer& p : peers) {
      if (p.ssl && SSL_write(p.ssl, "x", 1) <= 0) {
        SSL_free(p.ssl);
        close(p.fd);
        p = {};
      }
    }
  }
  int open = 0;
  for (Peer& p : peers) {
    if (!p.ssl) continue;
    ++open;
    SSL_free(p.ssl);
    close(p.fd);
  }
  std::printf("slow_clients: %d still open after %d s, %d shut by the server\n", open, seconds,
              opened - open);
  SSL_CTX_free(ctx);
  return 0;
}
