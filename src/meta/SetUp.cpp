#include "meta/SetUp.h"

#include "core/Tool.h"
#include "platform/Engine.h"
#include "server/StaticCloud.h"

namespace meta {

using server::StaticCloud;

void SetUp::LoadUser() {
  StartRoutine(LoadUserRun());
}

platform::Routine SetUp::LoadUserRun() {
  platform::HttpReply reply = co_await StaticCloud::Send(engine());
  const std::string refused = StaticCloud::Adopt(engine().store(), reply);
  core::Tool* tool = core::Tool::Instance;
  if (!tool) co_return;
  if (refused.empty()) {
    tool->RefreshTop();
  } else {
    tool->NoText(refused);
  }
  tool->CloseLoad();
}

}  // namespace meta
