#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Routine.h"

namespace platform {

class Engine;

struct HttpReply {
  // No answer at all: connection, TLS, refused address, time-out, transport gone. A reply the
  // transport never filled in is one.
  bool network_error = true;
  long status = 0;  // HTTP status when there was an answer
  std::string body;
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Form posts to the game server. The reply is delivered on the main thread at a frame start;
// a routine that awaits it and dies first simply never sees it. Requests still open when the
// transport goes end as network errors.
class Http {
 public:
  virtual ~Http() = default;
  virtual Pending<HttpReply> Post(const std::string& url, const FormFields& fields) = 0;
};

struct HttpSettings {
  std::string ca_file;  // extra certificate to trust (a local server's own); "" = system store
  // A request with no complete answer after this long ends as a network error, so a stalled
  // server never keeps a job (or a scripted run) waiting.
  double timeout_seconds = 20;
};

// libcurl multi on one network thread. Only https:// is allowed, and http:// to a loopback
// address (a server on this machine).
std::unique_ptr<Http> MakeCurlHttp(Engine& engine, HttpSettings settings);

// True for the URLs the client may post to (see above).
bool AllowedServerUrl(const std::string& url);

}  // namespace platform
