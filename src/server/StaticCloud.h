#pragma once
#include <string>

#include "platform/Http.h"
#include "platform/Store.h"

namespace server {

// The server's copy of the save (`zdmember`).
class StaticCloud {
 public:
  static platform::FormFields Form(const platform::Store& store);
  // Stores the copy and the premium balance the reply carries; "" when it did, otherwise the
  // prompt that says why not.
  static std::string Adopt(platform::Store& store, const platform::HttpReply& reply);
};

}  // namespace server
