// The same bare endpoint on cpp-httplib, for the choice of HTTP stack.
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gameserver/Tls.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bare_httplib PORT TLS_DIR [POOL_THREADS]\n");
    return 2;
  }
  auto pair = gs::EnsureSelfSigned(argv[2]);
  httplib::SSLServer server(pair.cert_file.c_str(), pair.key_file.c_str());
  if (argc > 3) {
    size_t n = static_cast<size_t>(std::atoi(argv[3]));
    server.new_task_queue = [n] { return new httplib::ThreadPool(n); };
  }
  // Keep-alive as long as the client wants, as the game's client does.
  server.set_keep_alive_max_count(1000000);
  server.set_keep_alive_timeout(60);
  server.set_tcp_nodelay(true);
  server.Post("/api/index/bare", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("1", "text/plain");
  });
  std::printf("bare_httplib: %s\n", argv[1]);
  std::fflush(stdout);
  server.listen("127.0.0.1", std::atoi(argv[1]));
  return 0;
}
