#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace gs {

struct HttpOptions {
  std::string address = "127.0.0.1";
  uint16_t port = 8443;  // 0 = any free port
  std::string cert_file;
  std::string key_file;
  int io_threads = 0;  // TLS and HTTP parsing; 0 = cores
  // Threads that run the handlers, which may block on the database; 0 = 4 × cores; -1 runs them
  // on the I/O threads (for handlers that never block).
  int workers = 0;
  size_t body_limit = 512 * 1024;
  int idle_seconds = 60;  // a keep-alive connection with no request for this long is closed
};

struct HttpRequest {
  std::string_view method;
  std::string_view target;
  std::string_view body;
  std::string_view remote;  // the peer's address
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

  struct Impl;  // defined with the sessions that use it

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace gs
