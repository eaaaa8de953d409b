#include "server/CloudRepair.h"

#include "core/HomeLogin.h"
#include "core/SaveRepair.h"
#include "platform/Engine.h"
#include "platform/Registrations.h"
#include "server/ServerAction.h"
#include "server/StaticCloud.h"

namespace server {

namespace {

platform::Routine LoadCloud(platform::Engine* engine, const ServerAction* action) {
  platform::FormFields form = StaticCloud::Form(engine->store());
  platform::HttpReply reply = co_await action->Post("zdmember", std::move(form));
  const std::string refused = StaticCloud::Adopt(engine->store(), reply);
  if (refused.empty()) {
    core::SaveRepair::CloudLoaded(*engine);
  } else if (core::HomeLogin* scene = core::HomeLogin::Instance) {
    scene->NoText(refused);
  }
}

}  // namespace

void CloudRepair::OnTap() {
  ServerAction& action = ScreenAction::Of(*engine().Scene());
  action.Start(LoadCloud(&engine(), &action));
}

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<CloudRepair>("CloudRepair");
}  // namespace

}  // namespace server
