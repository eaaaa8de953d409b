#include "meta/SetUp.h"

#include "core/Tool.h"
#include "platform/Engine.h"
#include "platform/Registrations.h"
#include "server/StaticCloud.h"

namespace meta {

using server::StaticCloud;

void SetUp::LoadUser() {
  load_.Start(LoadUserRun());
}

platform::Routine SetUp::LoadUserRun() {
  platform::FormFields form = StaticCloud::Form(engine().store());
  platform::HttpReply reply = co_await load_.Post("zdmember", std::move(form));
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

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<SetUp>("SetUp");
}  // namespace

}  // namespace meta
