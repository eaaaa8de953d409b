#pragma once
#include <functional>

#include "gameserver/GameService.h"
#include "gameserver/HttpServer.h"

namespace gs {

// How the server routes: the game's endpoints are form posts under /api/index/; GET /healthz
// (the process serves), /readyz (players may be sent here: the database answers, its schema is
// current and the server is not draining) and /metrics (Prometheus text) are for the balancer
// and the monitoring.
HttpHandler GameRoutes(GameService& service, std::function<bool()> draining);

// Requests that are one write transaction skip the worker threads (GameService::HandleLater).
HttpQueue GameQueue(GameService& service);

}  // namespace gs
