#pragma once
#include "core/Tool.h"

namespace server {

// The jobs Tool runs with the game server, as the app installs them.
class StaticToolJobs {
 public:
  static core::Tool::ServerJobs Jobs();
};

}  // namespace server
