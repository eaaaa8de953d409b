// The only file that includes Asio and Beast: they are slow to compile.
#include "gameserver/HttpServer.h"

#include <malloc.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/resource.h>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include "gameserver/Address.h"
#include "gameserver/JsonLog.h"
#include "gameserver/Metrics.h"
#include "gameserver/Trip.h"
#include "platform/Cpus.h"

namespace gs {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// AEAD suites only (TLS 1.3's are all AEAD), in the server's order.
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

// Descriptors kept back from connections for the database, the log and the certificate files.
constexpr int kDescriptorReserve = 256;
// Memory freed by this many closed connections is handed back to the system.
constexpr int kTrimAfterClosed = 256;

int MaxConnections(const HttpOptions& opt) {
  if (opt.max_connections > 0) return opt.max_connections;
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return 65536;
  return std::max(16, static_cast<int>(lim.rlim_cur) - kDescriptorReserve);
}

}  // namespace

struct HttpServer::Impl {
  Impl(HttpOptions o, HttpHandler h, HttpQueue q)
      : opt(std::move(o)),
        handler(std::move(h)),
        queue(std::move(q)),
        tls(ssl::context::tls_server),
        ioc(opt.io_threads > 0 ? opt.io_threads : platform::UsableCpus()),
        acceptor(ioc),
        trim_timer(ioc),
        workers(static_cast<size_t>(opt.workers > 0   ? opt.workers
                                    : opt.workers < 0 ? 1
                                                      : 4 * platform::UsableCpus())) {}

  HttpOptions opt;
  HttpHandler handler;
  HttpQueue queue;
  // Requests taken by `queue` and not answered yet: their answers are posted to `ioc`.
  std::mutex pending_mutex;
  std::condition_variable pending_done;
  int pending = 0;
  // Open connections, in all and per peer address (its AddressKey). These and `tls` outlive the
  // sessions that the io_context destroys.
  std::mutex conn_mutex;
  std::unordered_map<std::string, int> per_address;
  int connections = 0;
  int max_connections = 0;
  int closed_since_trim = 0;
  // Connections that have begun TLS, against the connections' memory budget.
  std::atomic<size_t> sessions{0};
  // Bytes of the bodies of requests being read or handled, in all and per address.
  std::mutex body_mutex;
  size_t body_bytes = 0;
  std::unordered_map<std::string, size_t> body_per_address;
  // Requests read whole and not yet answered; Drain waits for none.
  std::mutex flight_mutex;
  std::condition_variable flight_done;
  int in_flight = 0;
  std::atomic<bool> draining{false};
  // The accept handler drains the backlog synchronously; Drain closes the acceptor under this.
  std::mutex accept_mutex;
  ssl::context tls;
  asio::io_context ioc;
  tcp::acceptor acceptor;
  asio::steady_timer trim_timer;
  asio::thread_pool workers;
  std::vector<std::thread> threads;
  uint16_t bound_port = 0;
  bool stopped = false;

  void Accept();
  void Admit(tcp::socket socket);
  void Leave(const std::string& key);
  bool TakeSession();
  void GiveSession() { --sessions; }
  bool TakeBody(const std::string& address, size_t bytes);
  void GiveBody(const std::string& address, size_t bytes);
  void TrimLater();
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  // `remote` already counted by Admit, the session by TakeSession; the handshake must be over by
  // `deadline`.
  Session(tcp::socket socket, std::string remote, Clock::time_point deadline, HttpServer::Impl& srv)
      : stream_(std::move(socket), srv.tls),
        srv_(srv),
        remote_(std::move(remote)),
        remote_key_(AddressKey(remote_)),
        deadline_(deadline) {
    beast::error_code ec;
    beast::get_lowest_layer(stream_).socket().set_option(tcp::no_delay(true), ec);
  }
  ~Session() {
    ReleaseBody();
    srv_.GiveSession();
    srv_.Leave(remote_key_);
  }

  void Run() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      beast::get_lowest_layer(self->stream_).expires_at(self->deadline_);
      self->stream_.async_handshake(ssl::stream_base::server, [self](beast::error_code ec) {
        if (!ec) self->Read();
      });
    });
  }

 private:
  void Read() {
    ReleaseBody();
    if (srv_.draining) return Close();
    parser_.emplace();
    parser_->body_limit(srv_.opt.body_limit);
    parser_->header_limit(16 * 1024);
    beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(srv_.opt.idle_seconds));
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->OnHeader(ec); });
  }

  // A header reserves nothing: the body's bytes are counted as they arrive.
  void OnHeader(beast::error_code ec) {
    if (ec) return OnRead(ec);
    auto length = parser_->content_length();
    counted_ = parser_->chunked() || !length || *length > srv_.opt.small_body;
    body_start_ = Clock::now();
    ReadBody();
  }

  void ReadBody() {
    if (parser_->is_done()) return OnRead({});
    // The time by which the body must have more than it has now to keep the minimum rate.
    size_t received = parser_->get().body().size();
    auto rate = static_cast<double>(std::max(1, srv_.opt.min_body_rate));
    auto due = body_start_ + std::chrono::seconds(srv_.opt.body_grace_seconds) +
               std::chrono::duration_cast<Clock::duration>(
                   std::chrono::duration<double>(static_cast<double>(received) / rate));
    beast::get_lowest_layer(stream_).expires_at(due);
    http::async_read_some(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, size_t) {
                            if (ec) return self->OnRead(ec);
                            if (!self->CountBody()) return self->RefuseBody();
                            self->ReadBody();
                          });
  }

  bool CountBody() {
    if (!counted_) return true;
    size_t held = parser_->get().body().size();
    if (held <= held_) return true;
    if (!srv_.TakeBody(remote_key_, held - held_)) return false;
    held_ = held;
    return true;
  }

  void RefuseBody() {
    Trip("bytes of unfinished bodies: request answered 503");
    draining_ = true;
    Reply(503, "", false);
  }

  void ReleaseBody() {
    srv_.GiveBody(remote_key_, held_);
    held_ = 0;
  }

  // The caller's address: the peer, or behind a trusted proxy the address it forwarded.
  std::string_view Caller() {
    if (!srv_.opt.trust_forwarded) return remote_;
    auto it = request_.find("X-Forwarded-For");
    if (it == request_.end()) return remote_;
    std::string_view list = it->value();
    std::string_view last = list.substr(list.rfind(',') + 1);
    while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
    while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
    return last.empty() ? std::string_view(remote_) : last;
  }

  void OnRead(beast::error_code ec) {
    if (ec == http::error::body_limit) {
      draining_ = true;
      return Reply(413, "", false);
    }
    if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
        ec == asio::error::operation_aborted || ec == asio::error::connection_reset ||
        ec == asio::error::eof || ec == ssl::error::stream_truncated) {
      return Close();
    }
    if (ec) {
      // Anything the parser refused: answer once, then drop the connection.
      if (&ec.category() == &http::make_error_code(http::error::bad_target).category() &&
          ec != http::error::partial_message) {
        return Reply(400, "", false);
      }
      return Close();
    }
    request_ = parser_->release();
    bool keep = request_.keep_alive();
    started_ = Clock::now();
    auto given = request_.find("X-Request-Id");
    request_id_ = RequestId(given == request_.end() ? std::string_view() : given->value());
    answering_ = true;
    {
      std::lock_guard lock(srv_.flight_mutex);
      ++srv_.in_flight;
    }
    if (srv_.opt.workers < 0) {
      HttpResponse res = Handle();
      return Reply(res.status, std::move(res.body), keep);
    }
    // The read timer must not fire while the handler runs.
    beast::get_lowest_layer(stream_).expires_never();
    if (srv_.queue && Queue(keep)) return;
    asio::post(srv_.workers, [self = shared_from_this(), keep] {
      HttpResponse res = self->Handle();
      asio::post(self->stream_.get_executor(), [self, keep, res = std::move(res)]() mutable {
        self->Reply(res.status, std::move(res.body), keep);
      });
    });
  }

  HttpRequest Request() {
    return {
        request_.method_string(), request_.target(), request_.body(), Caller(), request_id_, {}};
  }

  // The caller shut its side or the connection broke: the kernel says so while the request
  // waits, though nothing reads the socket then.
  bool PeerGone() {
    pollfd p{beast::get_lowest_layer(stream_).socket().native_handle(), POLLRDHUP, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  }

  bool Queue(bool keep) {
    HttpRequest req = Request();
    req.peer_gone = [self = shared_from_this()] { return self->PeerGone(); };
    RequestScope scope(request_id_);
    {
      std::lock_guard lock(srv_.pending_mutex);
      ++srv_.pending;
    }
    auto respond = [self = shared_from_this(), keep](HttpResponse res) mutable {
      HttpServer::Impl& srv = self->srv_;
      auto executor = self->stream_.get_executor();
      asio::post(executor, [self = std::move(self), keep, res = std::move(res)]() mutable {
        self->Reply(res.status, std::move(res.body), keep);
      });
      std::lock_guard lock(srv.pending_mutex);
      if (--srv.pending == 0) srv.pending_done.notify_all();
    };
    bool taken = false;
    try {
      taken = srv_.queue(req, respond);
    } catch (const std::exception& e) {
      // Not taken, then: the worker pool answers it.
      LogLine("error", "queueing failed", {{"error", e.what()}});
    }
    if (!taken) {
      std::lock_guard lock(srv_.pending_mutex);
      --srv_.pending;
    }
    return taken;
  }

  HttpResponse Handle() {
    HttpRequest req = Request();
    RequestScope scope(request_id_);
    try {
      return srv_.handler(req);
    } catch (const std::exception& e) {
      LogLine("error", "handler failed", {{"error", e.what()}});
      return {500, ""};
    }
  }

  // Metrics and the access log for an answer to a request read whole.
  void Account(int status) {
    double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    Metrics::Get().Request(request_.target(), status, seconds);
    if (!srv_.opt.access_log) return;
    RequestScope scope(request_id_);
    std::string_view target = request_.target();
    LogLine("info", "request",
            {{"target", std::string(target.substr(0, std::min<size_t>(target.size(), 64)))},
             {"status", std::to_string(status)},
             {"ms", std::to_string(seconds * 1000)},
             {"remote", std::string(Caller())}});
  }

  void Answered() {
    if (!answering_) return;
    answering_ = false;
    std::lock_guard lock(srv_.flight_mutex);
    if (--srv_.in_flight == 0) srv_.flight_done.notify_all();
  }

  void Reply(int status, std::string body, bool keep) {
    // While draining, each answer is the connection's last.
    keep = keep && !srv_.draining;
    response_ = {};
    response_.version(11);
    response_.result(static_cast<http::status>(status));
    response_.set(http::field::content_type, "text/plain; charset=utf-8");
    if (answering_) {
      response_.set("X-Request-Id", request_id_);
      Account(status);
    }
    response_.body() = std::move(body);
    response_.keep_alive(keep);
    response_.prepare_payload();
    beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(30));
    http::async_write(stream_, response_,
                      [self = shared_from_this(), keep](beast::error_code ec, size_t) {
                        self->Answered();
                        if (ec) return;
                        if (keep) {
                          self->request_ = {};
                          self->Read();
                        } else if (self->draining_) {
                          self->Drain(0);
                        } else {
                          self->Close();
                        }
                      });
  }

  // A client still sending the refused body would see its connection reset, not the 413: read
  // and drop a bounded amount first.
  void Drain(size_t total) {
    if (total > 4 * srv_.opt.body_limit) return Close();
    // One deadline for the whole drain: a client trickling its body keeps nothing open.
    if (total == 0) beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(5));
    scratch_.resize(16384);
    stream_.async_read_some(asio::buffer(scratch_),
                            [self = shared_from_this(), total](beast::error_code ec, size_t n) {
                              if (ec) return self->Close();
                              self->Drain(total + n);
                            });
  }

  void Close() {
    beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(3));
    stream_.async_shutdown([self = shared_from_this()](beast::error_code) {
      beast::error_code ignored;
      beast::get_lowest_layer(self->stream_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    });
  }

  beast::ssl_stream<beast::tcp_stream> stream_;
  HttpServer::Impl& srv_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::request<http::string_body> request_;
  http::response<http::string_body> response_;
  std::string remote_;
  std::string remote_key_;  // what the connection cap and the body share count under
  Clock::time_point deadline_;
  std::vector<char> scratch_;
  Clock::time_point body_start_;
  bool counted_ = false;  // the body counts against the budget
  size_t held_ = 0;       // bytes of it counted so far
  bool draining_ = false;
  std::string request_id_;
  Clock::time_point started_;
  bool answering_ = false;  // a request read whole waits for its answer to be written
};

// A connection that has sent nothing yet holds only its socket and a timer until its first bytes
// arrive, so connections that never start TLS cost next to nothing, and are closed at the
// handshake deadline.
class Arrival : public std::enable_shared_from_this<Arrival> {
 public:
  Arrival(tcp::socket socket, std::string remote, HttpServer::Impl& srv)
      : socket_(std::move(socket)),
        timer_(socket_.get_executor()),
        srv_(srv),
        remote_(std::move(remote)),
        deadline_(Clock::now() + std::chrono::seconds(srv.opt.handshake_seconds)) {}
  ~Arrival() {
    if (!handed_) srv_.Leave(AddressKey(remote_));
  }

  void Run() {
    timer_.expires_at(deadline_);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      beast::error_code ignored;
      if (!ec) self->socket_.close(ignored);
    });
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
      self->timer_.cancel();
      if (ec || !self->socket_.is_open()) return;
      if (!self->srv_.TakeSession()) {
        Trip("connection memory budget: connection closed");
        return;
      }
      self->handed_ = true;
      std::make_shared<Session>(std::move(self->socket_), std::move(self->remote_), self->deadline_,
                                self->srv_)
          ->Run();
    });
  }

 private:
  tcp::socket socket_;
  asio::steady_timer timer_;
  HttpServer::Impl& srv_;
  std::string remote_;
  Clock::time_point deadline_;
  bool handed_ = false;  // the session counts the connection now
};

}  // namespace

void HttpServer::Impl::Accept() {
  acceptor.async_accept(asio::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    std::unique_lock lock(accept_mutex);
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors, most likely: wait a moment rather than spin.
      Trip("accept failed (descriptors?): waiting 100 ms");
      auto timer = std::make_shared<asio::steady_timer>(ioc, std::chrono::milliseconds(100));
      timer->async_wait([this, timer](beast::error_code) {
        if (!draining) Accept();
      });
      return;
    }
    Admit(std::move(socket));
    // Take whatever else is waiting now: under load one accept per pass over a long queue of
    // ready handlers would leave new connections unserved for seconds.
    for (int i = 0; i < 512; ++i) {
      tcp::socket more(asio::make_strand(ioc));
      beast::error_code again;
      acceptor.accept(more, again);
      if (again) break;
      Admit(std::move(more));
    }
    Accept();
  });
}

// A connection past a cap is closed at once, before any TLS work or memory is spent on it.
void HttpServer::Impl::Admit(tcp::socket socket) {
  beast::error_code ec;
  auto ep = socket.remote_endpoint(ec);
  if (ec) return;
  std::string address = ep.address().to_string();
  std::string key = AddressKey(address);
  {
    std::lock_guard lock(conn_mutex);
    if (connections >= max_connections) {
      Trip("open connections at the cap (descriptor reserve): connection closed");
      return;
    }
    int& mine = per_address[key];
    if (!opt.trust_forwarded && mine >= opt.connections_per_address) {
      Trip("connections per address: connection closed");
      if (mine == 0) per_address.erase(key);
      return;
    }
    ++mine;
    ++connections;
  }
  Metrics::Get().ConnectionOpened();
  std::make_shared<Arrival>(std::move(socket), std::move(address), *this)->Run();
}

bool HttpServer::Impl::TakeSession() {
  size_t held = sessions.fetch_add(1);
  if ((held + 1) * kSessionBytes <= opt.connection_memory) return true;
  --sessions;
  return false;
}

void HttpServer::Impl::Leave(const std::string& key) {
  Metrics::Get().ConnectionClosed();
  std::lock_guard lock(conn_mutex);
  --connections;
  ++closed_since_trim;
  auto it = per_address.find(key);
  if (it != per_address.end() && --it->second == 0) per_address.erase(it);
}

bool HttpServer::Impl::TakeBody(const std::string& address, size_t bytes) {
  std::lock_guard lock(body_mutex);
  if (body_bytes + bytes > opt.body_budget) return false;
  // Behind a trusted proxy every body comes from the proxy's address.
  if (!opt.trust_forwarded) {
    size_t& mine = body_per_address[address];
    if (mine + bytes > opt.body_share) {
      if (mine == 0) body_per_address.erase(address);
      return false;
    }
    mine += bytes;
  }
  body_bytes += bytes;
  return true;
}

void HttpServer::Impl::GiveBody(const std::string& address, size_t bytes) {
  if (bytes == 0) return;
  std::lock_guard lock(body_mutex);
  body_bytes -= bytes;
  if (opt.trust_forwarded) return;
  auto it = body_per_address.find(address);
  if (it != body_per_address.end() && (it->second -= bytes) == 0) body_per_address.erase(it);
}

// After a burst of connections has gone, the allocator keeps their memory unless asked.
void HttpServer::Impl::TrimLater() {
  trim_timer.expires_after(std::chrono::seconds(5));
  trim_timer.async_wait([this](beast::error_code ec) {
    if (ec) return;
    bool trim = false;
    {
      std::lock_guard lock(conn_mutex);
      trim = closed_since_trim >= kTrimAfterClosed;
      if (trim) closed_since_trim = 0;
    }
    if (trim) malloc_trim(0);
    TrimLater();
  });
}

HttpServer::HttpServer(HttpOptions options, HttpHandler handler, HttpQueue queue)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(handler), std::move(queue))) {}

HttpServer::~HttpServer() {
  Stop();
}

void HttpServer::Start() {
  Impl& s = *impl_;
  s.tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                    ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 |
                    ssl::context::single_dh_use);
  SSL_CTX* ctx = s.tls.native_handle();
  if (SSL_CTX_set_cipher_list(ctx, kTls12Ciphers) != 1) {
    throw std::runtime_error("TLS: no usable cipher suites");
  }
  SSL_CTX_set_options(ctx, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_COMPRESSION);
  // An idle connection gives its record buffers back between requests.
  SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS);
  s.tls.use_certificate_chain_file(s.opt.cert_file);
  s.tls.use_private_key_file(s.opt.key_file, ssl::context::pem);

  tcp::endpoint ep(asio::ip::make_address(s.opt.address), s.opt.port);
  s.acceptor.open(ep.protocol());
  s.acceptor.set_option(asio::socket_base::reuse_address(true));
  s.acceptor.bind(ep);
  s.acceptor.listen(asio::socket_base::max_listen_connections);
  s.acceptor.non_blocking(true);
  s.bound_port = s.acceptor.local_endpoint().port();
  s.max_connections = MaxConnections(s.opt);
  s.Accept();
  s.TrimLater();
  int n = s.opt.io_threads > 0 ? s.opt.io_threads : platform::UsableCpus();
  for (int i = 0; i < n; ++i) s.threads.emplace_back([&s] { s.ioc.run(); });
}

bool HttpServer::Drain(std::chrono::milliseconds bound) {
  Impl& s = *impl_;
  s.draining = true;
  {
    std::lock_guard lock(s.accept_mutex);
    beast::error_code ignored;
    s.acceptor.close(ignored);
  }
  bool answered = false;
  {
    std::unique_lock lock(s.flight_mutex);
    answered = s.flight_done.wait_for(lock, bound, [&s] { return s.in_flight == 0; });
  }
  Stop();
  return answered;
}

bool HttpServer::draining() const {
  return impl_->draining;
}

uint16_t HttpServer::port() const {
  return impl_->bound_port;
}

void HttpServer::Stop() {
  Impl& s = *impl_;
  if (s.stopped) return;
  s.stopped = true;
  s.ioc.stop();
  for (auto& t : s.threads) t.join();
  s.threads.clear();
  // Only now: an accept handler may drain the backlog on another I/O thread until they stop.
  beast::error_code ignored;
  s.acceptor.close(ignored);
  s.workers.join();
  // Their answers go nowhere now, but into an io_context that still exists.
  std::unique_lock lock(s.pending_mutex);
  s.pending_done.wait(lock, [&s] { return s.pending == 0; });
}

}  // namespace gs
