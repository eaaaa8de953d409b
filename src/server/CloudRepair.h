#pragma once
#include "platform/Component.h"
#include "server/ServerAction.h"

namespace server {

// The button of the first scene's repair panel that replaces an unplayable save with the
// account's cloud copy.
class CloudRepair : public platform::Component {
 public:
  void OnTap() override;

 private:
  platform::Routine LoadCloud();
  ServerAction load_{*this};
};

}  // namespace server
