#pragma once
#include <string>

#include "platform/Engine.h"
#include "platform/Http.h"

namespace server {

// The server's copy of the save (`zdmember`).
class StaticCloud {
 public:
  static platform::Pending<platform::HttpReply> Send(platform::Engine& engine);
  // Stores the copy and the premium balance the reply carries; "" when it did, otherwise the
  // prompt that says why not.
  static std::string Adopt(platform::Store& store, const platform::HttpReply& reply);
};

}  // namespace server
