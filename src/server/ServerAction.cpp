/*
 * Runs one job per action as a routine of the owner and remembers only its id, so a finished job
 * frees the action without any reset: Running asks the scheduler whether that id is still alive.
 */
#include "server/ServerAction.h"

#include "platform/Engine.h"
#include "platform/Node.h"
#include "server/StaticServer.h"

namespace server {

bool ServerAction::Start(platform::Routine job) {
  if (Running() || !owner_.node() || !owner_.node()->engine()) return false;
  if (owner_.engine().SceneSwitchPending()) return false;
  job_ = owner_.StartRoutine(std::move(job));
  return job_ != 0;
}

bool ServerAction::Running() const {
  return job_ != 0 && owner_.node() && owner_.node()->engine() &&
         owner_.engine().scheduler().Alive(job_);
}

platform::Pending<platform::HttpReply> ServerAction::Post(const std::string& endpoint,
                                                          platform::FormFields fields) const {
  return StaticServer::Send(owner_.engine(), endpoint, std::move(fields));
}

}  // namespace server
