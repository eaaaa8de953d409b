// The ceiling: the game server's HTTP stack answering "1" without touching a database.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gameserver/HttpServer.h"
#include "gameserver/Tls.h"

// Runs the HTTP server with a fixed "1" reply to every request until SIGINT or SIGTERM arrives,
// then stops it.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bare_beast PORT TLS_DIR [IO_THREADS [WORKERS]]\n");
    return 2;
  }
  auto pair = gs::EnsureSelfSigned(argv[2]);
  gs::HttpOptions opt;
  opt.port = static_cast<uint16_t>(std::atoi(argv[1]));
  opt.cert_file = pair.cert_file;
  opt.key_file = pair.key_file;
  if (argc > 3) opt.io_threads = std::atoi(argv[3]);
  if (argc > 4) opt.workers = std::atoi(argv[4]);
  opt.connections_per_address = 1 << 20;  // every load connection comes from loopback
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // Blocked before Start so that threads created from here on inherit the mask; the signal then
  // stays pending for sigwait below instead of ending the process.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  gs::HttpServer server(opt, [](const gs::HttpRequest&) { return gs::HttpResponse{200, "1"}; });
  server.Start();
  std::printf("bare_beast: %u\n", server.port());
  // A piped stdout is buffered, so a script waiting for the port needs the flush.
  std::fflush(stdout);
  int sig = 0;
  sigwait(&set, &sig);
  server.Stop();
  return 0;
}
