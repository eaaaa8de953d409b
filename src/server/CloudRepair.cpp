#include "server/CloudRepair.h"

#include "core/HomeLogin.h"
#include "core/SaveRepair.h"
#include "platform/Engine.h"
#include "server/StaticCloud.h"

namespace server {

void CloudRepair::OnTap() {
  load_.Start(LoadCloud());
}

platform::Routine CloudRepair::LoadCloud() {
  platform::FormFields form = StaticCloud::Form(engine().store());
  platform::HttpReply reply = co_await load_.Post("zdmember", std::move(form));
  const std::string refused = StaticCloud::Adopt(engine().store(), reply);
  if (refused.empty()) {
    core::SaveRepair::CloudLoaded(engine());
  } else if (core::HomeLogin* scene = core::HomeLogin::Instance) {
    scene->NoText(refused);
  }
}

}  // namespace server
