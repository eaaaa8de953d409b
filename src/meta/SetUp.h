#pragma once
#include "platform/Component.h"
#include "server/ServerAction.h"

namespace meta {

// Controller of the settings panel. So far: loading the server's copy of the save.
class SetUp : public platform::Component {
 public:
  void LoadUser();

 private:
  platform::Routine LoadUserRun();
  server::ServerAction load_{*this};
};

}  // namespace meta
