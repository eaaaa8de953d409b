#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace gs {

// What one connection that has begun TLS is reckoned to hold (TLS state, its buffers, the
// request's parser), for the connections' memory budget.
constexpr size_t kSessionBytes = 96 * 1024;

struct HttpOptions {
  std::string address = "127.0.0.1";
  uint16_t port = 8443;  // 0 = any free port
  std::string cert_file;
  std::string key_file;
  int io_threads = 0;  // TLS and HTTP parsing; 0 = the CPUs this process may use
  // Threads that run the handlers, which may block on the database; 0 = 4 × those CPUs; -1 runs
  // them on the I/O threads (for handlers that never block).
  int workers = 0;
  size_t body_limit = 512 * 1024;
  int idle_seconds = 60;  // a keep-alive connection with no request for this long is closed
  // A connection that has not finished TLS by then is closed. Until its first bytes it holds
  // only its socket: no TLS state or buffers.
  int handshake_seconds = 5;
  // Memory for connections that have begun TLS, reckoned at kSessionBytes each; a connection
  // that would pass it is closed when its first bytes arrive.
  size_t connection_memory = size_t{1} << 30;
  int connections_per_address = 256;
  // Open connections in all; 0 = the descriptor limit less a reserve for the database and files.
  int max_connections = 0;
  // Request bodies are counted as their bytes arrive, never promised from a header: bytes that
  // the bodies of unfinished requests hold together, and of those what one address may hold; a
  // body that would pass either gets 503. Bodies up to `small_body` (a debit, an account check)
  // are never counted, so no number of big bodies makes them wait.
  size_t body_budget = 256 * 1024 * 1024;
  size_t body_share = 16 * 1024 * 1024;
  size_t small_body = 16 * 1024;
  // A body slower than this after the grace is cut: by then it has had
  // grace + received / rate seconds.
  int min_body_rate = 4096;  // bytes per second
  int body_grace_seconds = 10;
  // Behind a proxy: the caller's address is the last one in X-Forwarded-For (the one the proxy
  // added), and the connection cap per address is not applied to the proxy.
  bool trust_forwarded = false;
  // One JSON log line per answered request (endpoint, status, milliseconds, request id).
  bool access_log = false;
};

struct HttpRequest {
  std::string_view method;
  std::string_view target;
  std::string_view body;
  std::string_view remote;      // the caller's address (see trust_forwarded)
  std::string_view request_id;  // X-Request-Id from the caller, or one made here; echoed back
  // For a request queued by an HttpQueue: whether its caller has closed the connection since.
  // Callable from any thread until the request is answered.
  std::function<bool()> peer_gone;
};

struct HttpResponse {
  int status = 200;
  std::string body;
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;
// Answers a request taken by an HttpQueue; callable once, from any thread.
using HttpRespond = std::function<void(HttpResponse)>;
// Tried on the I/O thread before the worker pool: true when it took the request and will call
// `respond` (never blocking on the way), false to leave the request to the handler.
using HttpQueue = std::function<bool(const HttpRequest&, HttpRespond respond)>;

// HTTPS/1.1 with keep-alive on Asio: a few threads serve every connection asynchronously and
// hand each complete request to a worker pool. Oversized bodies get 413, malformed requests 400.
class HttpServer {
 public:
  HttpServer(HttpOptions options, HttpHandler handler, HttpQueue queue = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and starts serving; throws when the address or the certificate pair is unusable.
  void Start();
  uint16_t port() const;
  // Also waits for the answers of requests an HttpQueue took.
  void Stop();
  // Graceful stop: closes the listener, answers what is in flight with `Connection: close`,
  // closes idle connections, and stops once nothing is in flight or `bound` has passed. True
  // when every request that was read got its answer written.
  bool Drain(std::chrono::milliseconds bound);
  bool draining() const;

  struct Impl;  // defined with the sessions that use it

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace gs
