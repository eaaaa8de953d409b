#include "gameserver/Routes.h"

#include <optional>
#include <string_view>

#include "gameserver/Health.h"
#include "gameserver/Metrics.h"

namespace gs {
namespace {

constexpr std::string_view kPrefix = "/api/index/";

std::string_view Path(const HttpRequest& req) {
  return req.target.substr(0, req.target.find('?'));
}

// The endpoint a request names, empty when it is not one of the game's paths.
std::string_view Endpoint(const HttpRequest& req) {
  std::string_view path = Path(req);
  return path.starts_with(kPrefix) ? path.substr(kPrefix.size()) : std::string_view();
}

// The operator's paths; nullopt when the path is not one of them.
std::optional<HttpResponse> Operations(GameService& service, const std::function<bool()>& draining,
                                       const HttpRequest& req) {
  std::string_view path = Path(req);
  if (path != "/healthz" && path != "/readyz" && path != "/metrics") return std::nullopt;
  if (req.method != "GET") return HttpResponse{405, ""};
  if (path == "/healthz") return HttpResponse{200, "ok\n"};
  if (path == "/metrics") return HttpResponse{200, Metrics::Get().Text()};
  if (draining()) return HttpResponse{503, "draining\n"};
  if (!DatabaseReady(service.pool())) return HttpResponse{503, "database not ready\n"};
  return HttpResponse{200, "ready\n"};
}

}  // namespace

HttpHandler GameRoutes(GameService& service, std::function<bool()> draining) {
  return [&service, draining = std::move(draining)](const HttpRequest& req) -> HttpResponse {
    if (auto ops = Operations(service, draining, req)) return *ops;
    std::string_view name = Endpoint(req);
    if (name.empty()) return {404, ""};
    if (req.method != "POST") return {405, ""};
    Reply r = service.Handle(name, req.body, req.remote);
    return {r.status, std::move(r.body)};
  };
}

HttpQueue GameQueue(GameService& service) {
  return [&service](const HttpRequest& req, HttpRespond respond) {
    std::string_view name = Endpoint(req);
    if (name.empty() || req.method != "POST") return false;
    return service.HandleLater(
        name, req.body, req.remote,
        [respond](Reply r) mutable {
          respond({r.status, std::move(r.body)});
        },
        req.peer_gone);
  };
}

}  // namespace gs
