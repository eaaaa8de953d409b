/*
 * Links a component to its node's engine for updates, routines and redraws.
 */
#include "platform/Component.h"

#include "platform/Engine.h"
#include "platform/Node.h"

namespace platform {

Component::~Component() {
  // The engine keeps raw pointers to components, so it must drop them before this memory goes.
  if (node_ && node_->engine()) node_->engine()->Forget(this);
}

Engine& Component::engine() const {
  return *node_->engine();
}

void Component::SetUpdating(bool on) {
  updating_ = on;
  if (node_ && node_->engine() && !node_->Dying()) node_->engine()->SetUpdating(this, on);
}

RoutineId Component::StartRoutine(Routine routine) {
  // Without a live, attached node nothing starts and the id is 0.
  if (!node_ || !node_->engine() || node_->Dying()) return 0;
  return engine().scheduler().Start(this, std::move(routine));
}

void Component::StopRoutines() {
  if (node_ && node_->engine()) engine().scheduler().KillOwnedBy(this);
}

void Component::MarkDirty() const {
  if (node_ && node_->engine()) node_->engine()->MarkRedraw();
}

}  // namespace platform
