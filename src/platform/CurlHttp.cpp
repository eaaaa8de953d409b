/*
 * Sends form posts through libcurl on one network thread and brings the replies back to the main
 * thread. Post encodes the fields and queues a Transfer under the mutex; Loop moves queued
 * transfers into the multi handle, and Finish hands each result to the engine's Post. The engine
 * counts each request as an external job, ended by a refusal in Post, by Finish or by the
 * destructor.
 */
#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/Engine.h"
#include "platform/Http.h"
#include "platform/Log.h"

namespace platform {
namespace {

constexpr size_t kMaxReply = 4 << 20;  // a reply this large is not from our server

std::string Escape(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Unsigned, so a byte above 127 stays positive and `c >> 4` stays within kHex: 0xE9 becomes
  // "%E9".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string EncodeForm(const FormFields& fields) {
  std::string body;
  for (const auto& [key, value] : fields) {
    if (!body.empty()) body += '&';
    body += Escape(key) + "=" + Escape(value);
  }
  return body;
}

// Nonsense (not positive, not a number, over a day) falls back to the default.
long TimeoutMs(double seconds) {
  // The range is tested in the negative so that NaN, which fails both comparisons, gets the
  // default too.
  if (!(seconds > 0 && seconds <= 86400)) seconds = HttpSettings{}.timeout_seconds;
  // A tiny value would round to 0, which libcurl takes as no timeout, hence the floor of 1 ms.
  return std::max(1L, std::lround(seconds * 1000));
}

// One request from queue to reply. libcurl holds raw pointers to this object, its post body and
// its error buffer, so it must stay at one address until its easy handle is cleaned up.
struct Transfer {
  CURL* easy = nullptr;
  std::string url, post, reply;
  Pending<HttpReply> pending;
  bool too_big = false;
  char error[CURL_ERROR_SIZE] = {};
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // Tested before appending, so the reply cannot outgrow the limit; too_big lets Finish log the
  // real cause.
  if (t->reply.size() + size * count > kMaxReply) {
    t->too_big = true;
    return 0;  // aborts the transfer
  }
  t->reply.append(data, size * count);
  return size * count;
}

class CurlHttp final : public Http {
 public:
  CurlHttp(Engine& engine, HttpSettings settings)
      : engine_(engine),
        settings_(std::move(settings)),
        timeout_ms_(TimeoutMs(settings_.timeout_seconds)) {
    // A static, so the global setup runs once per process, however many clients are made.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
    multi_ = curl_multi_init();
    // Started in the body, when the members declared after thread_, such as the mutex and the
    // queue, already exist.
    thread_ = std::thread([this] { Loop(); });
  }

  ~CurlHttp() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    // Loop may be sleeping in its poll; this makes it look at stopping_ at once.
    curl_multi_wakeup(multi_);
    thread_.join();
    // The network thread is gone: whoever still waits is told now, on the main thread.
    for (auto& t : running_) {
      curl_multi_remove_handle(multi_, t->easy);
      curl_easy_cleanup(t->easy);
    }
    auto give_up = [this](auto& transfers) {
      for (auto& t : transfers) {
        t->pending.Fail();
        engine_.ExternalJobDone();
      }
    };
    give_up(queue_);
    give_up(running_);
    curl_multi_cleanup(multi_);
  }

  Pending<HttpReply> Post(const std::string& url, const FormFields& fields) override {
    auto t = std::make_unique<Transfer>();
    t->url = url;
    t->post = EncodeForm(fields);
    // Copied now, because once t is queued the network thread may finish and free it.
    Pending<HttpReply> pending = t->pending;
    // Counted before queueing, or the network thread could report the job done before it was
    // started.
    engine_.ExternalJobStarted();
    if (!AllowedServerUrl(url)) {
      LogError("refusing to post to " + url + ": only https, or http on this machine");
      // Posted, not set here, so the caller sees a refusal later, the same way as a network
      // failure.
      engine_.Post([pending] { pending.Set(HttpReply{true, 0, {}}); });
      engine_.ExternalJobDone();
      return pending;
    }
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(t));
    }
    curl_multi_wakeup(multi_);
    return pending;
  }

 private:
  void Begin(std::unique_ptr<Transfer> t) {
    CURL* easy = curl_easy_init();
    t->easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, t->url.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->post.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(t->post.size()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->error);
    // Keeps libcurl from using signals for timeouts, which do not suit a process with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeout_ms_);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Redirects are not followed: a 3xx answer comes back with its own status.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
    if (!settings_.ca_file.empty())
      curl_easy_setopt(easy, CURLOPT_CAINFO, settings_.ca_file.c_str());
    curl_multi_add_handle(multi_, easy);
    running_.push_back(std::move(t));
  }

  void Finish(CURL* easy, CURLcode result) {
    auto it = std::find_if(running_.begin(), running_.end(),
                           [easy](const auto& t) { return t->easy == easy; });
    if (it == running_.end()) return;
    Transfer& t = **it;
    HttpReply reply;
    reply.network_error = result != CURLE_OK;
    if (reply.network_error) {
      LogDebug("request to " + t.url + " failed: " + (t.too_big ? "reply too large" : t.error));
    } else {
      // An HTTP error such as 500 is no network_error; the caller has to look at the status.
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
      reply.body = std::move(t.reply);
    }
    Pending<HttpReply> pending = t.pending;
    // Posted before the job counts as done: a deterministic Frame waits for the count to reach 0
    // and then runs what was posted.
    engine_.Post([pending, reply = std::move(reply)]() mutable { pending.Set(std::move(reply)); });
    engine_.ExternalJobDone();
    curl_multi_remove_handle(multi_, easy);
    curl_easy_cleanup(easy);
    running_.erase(it);
  }

  void Loop() {
    for (;;) {
      std::deque<std::unique_ptr<Transfer>> fresh;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        // Taken in one swap, so Post never waits for the lock while transfers are being set up.
        fresh.swap(queue_);
      }
      for (auto& t : fresh) Begin(std::move(t));
      int still = 0;
      curl_multi_perform(multi_, &still);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left))
        if (msg->msg == CURLMSG_DONE) Finish(msg->easy_handle, msg->data.result);
      // Sleeps up to a second, until a socket is ready or a wakeup comes. A wakeup sent before the
      // poll begins is not lost: it ends the next poll at once.
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
  }

  Engine& engine_;
  HttpSettings settings_;
  long timeout_ms_;
  CURLM* multi_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::deque<std::unique_ptr<Transfer>> queue_;
  // Touched only by the network thread while it runs.
  std::vector<std::unique_ptr<Transfer>> running_;
  bool stopping_ = false;
};

}  // namespace

bool AllowedServerUrl(const std::string& url) {
  if (url.rfind("https://", 0) == 0) return true;
  if (url.rfind("http://", 0) != 0) return false;
  // The host ends at the first "/", ":" after an IPv6 bracket, or the port separator.
  const std::string rest = url.substr(7);
  std::string host;
  if (!rest.empty() && rest[0] == '[') {
    host = rest.substr(0, rest.find(']') + 1);
  } else {
    host = rest.substr(0, rest.find_first_of(":/?#"));
  }
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

std::unique_ptr<Http> MakeCurlHttp(Engine& engine, HttpSettings settings) {
  return std::make_unique<CurlHttp>(engine, std::move(settings));
}

}  // namespace platform
