#pragma once
#include <string>

#include "platform/Json.h"
#include "platform/Routine.h"

namespace platform {

class Node;
class Engine;

// Behaviour attached to a node. Fields come from the scene data through Load(); every read
// states its default there. Per-frame Update is opt-in (SetUpdating).
class Component {
 public:
  virtual ~Component();
  Node* node() const { return node_; }
  Engine& engine() const;

  virtual void Load(const Json& /*fields*/) {}
  virtual void Start() {}
  virtual void Update(float /*dt*/) {}
  // Taps reach every component of a tapped button's node.
  virtual void OnTap() {}

  void SetUpdating(bool on);
  bool Updating() const { return updating_; }
  RoutineId StartRoutine(Routine routine);
  void StopRoutines();
  bool started = false;

 protected:
  // What this component shows changed: the next frame redraws (the tree is unchanged).
  void MarkDirty() const;

 private:
  friend class Node;
  Node* node_ = nullptr;
  bool updating_ = false;
};

}  // namespace platform
