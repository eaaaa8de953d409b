#include "server/ServerAction.h"

#include "core/HomeLogin.h"
#include "core/OfflineMark.h"
#include "core/Tool.h"
#include "platform/Engine.h"
#include "platform/Node.h"
#include "server/StaticRefusals.h"
#include "server/StaticServer.h"

namespace server {

namespace {

core::Tool* ToolOf(platform::Engine& engine) {
  core::Tool* tool = core::Tool::Instance;
  return tool && tool->node() && &tool->engine() == &engine ? tool : nullptr;
}

// In the scene's prompt, or on the login screen, which has none.
void Say(platform::Engine& engine, const std::string& text, float seconds = 1.5f) {
  if (core::Tool* tool = ToolOf(engine)) {
    tool->NoText(text, nullptr, seconds);
  } else if (core::HomeLogin* login = core::HomeLogin::Instance) {
    login->NoText(text);
  }
}

}  // namespace

Exchange::Exchange(platform::Engine& engine, const std::string& endpoint,
                   platform::FormFields fields, Overlay overlay)
    : engine_(engine),
      overlay_(overlay),
      awaiter_{StaticServer::Send(engine, endpoint, std::move(fields))} {
  core::Tool* tool = overlay == Overlay::kShown ? ToolOf(engine) : nullptr;
  if (tool) {
    tool->HoldLoad();
    tool_ = tool->node()->Handle();
  }
}

platform::HttpReply Exchange::await_resume() {
  platform::Node* node = tool_.Get();
  if (core::Tool* tool = node ? node->Get<core::Tool>() : nullptr) tool->ReleaseLoad();
  tool_ = {};
  platform::HttpReply reply = awaiter_.await_resume();
  core::OfflineMark::Note(engine_, !reply.network_error);
  if (reply.network_error && overlay_ == Overlay::kShown)
    Say(engine_, StaticRefusals::Text(Refusal::kNetwork));
  return reply;
}

bool ServerAction::Start(platform::Routine job) {
  if (!owner_.node() || !owner_.node()->engine()) return false;
  if (owner_.engine().SceneSwitchPending()) return false;
  if (Running()) {
    SayBusy(owner_.engine());
    return false;
  }
  job_ = owner_.StartRoutine(std::move(job));
  return job_ != 0;
}

bool ServerAction::Running() const {
  return job_ != 0 && owner_.node() && owner_.node()->engine() &&
         owner_.engine().scheduler().Alive(job_);
}

Exchange ServerAction::Post(const std::string& endpoint, platform::FormFields fields,
                            Overlay overlay) const {
  return Exchange(owner_.engine(), endpoint, std::move(fields), overlay);
}

void ServerAction::SayBusy(platform::Engine& engine) {
  Say(engine, StaticRefusals::Text(Refusal::kInFlight), 1);
}

ServerAction& ScreenAction::Of(platform::Node& screen) {
  auto* shared = screen.Get<ScreenAction>();
  return (shared ? shared : screen.Add<ScreenAction>())->action;
}

}  // namespace server
