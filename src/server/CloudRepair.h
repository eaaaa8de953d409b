#pragma once
#include "platform/Component.h"

namespace server {

// The button of the first scene's repair panel that replaces an unplayable save with the
// account's cloud copy. It shares the screen's action with the login panel.
class CloudRepair : public platform::Component {
 public:
  void OnTap() override;

 private:
};

}  // namespace server
