#pragma once
#include "core/Home.h"

namespace server {

// The account check at every start of the home scene: balances, the client version, the
// single-device token, and the new-day flag.
class StaticAccountCheck {
 public:
  static void Start(core::Home& home);
};

}  // namespace server
