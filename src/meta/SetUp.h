#pragma once
#include "platform/Component.h"

namespace meta {

// Controller of the settings panel. So far: loading the server's copy of the save.
class SetUp : public platform::Component {
 public:
  void LoadUser();

 private:
  platform::Routine LoadUserRun();
};

}  // namespace meta
