#pragma once
#include <string>

#include "platform/Json.h"
#include "platform/Routine.h"

namespace platform {

class Node;
class Engine;

// Behaviour attached to a node. Fields come from the scene data as the component declares them
// (platform/Fields.h), each with its default. Per-frame Update is opt-in (SetUpdating).
class Component {
 public:
  virtual ~Component();
  Node* node() const { return node_; }
  Engine& engine() const;

  // Components registered without declared fields read them here.
  virtual void Load(const Json& /*fields*/) {}
  // After the declared fields were loaded: derived defaults, clamps.
  virtual void Loaded() {}
  virtual void Start() {}
  virtual void Update(float /*dt*/) {}
  // Taps reach every component of a tapped button's node.
  virtual void OnTap() {}
  // A drag that began on this node or below it, `dx`, `dy` from where it began. Returning true
  // at the first call takes the drag: the later moves and the release (`ended`) come here.
  virtual bool OnDrag(float /*dx*/, float /*dy*/, bool /*ended*/) { return false; }
  // What the headless driver's `tree` reports of a component that keeps state nothing on the
  // screen shows; null for most.
  virtual Json State() const { return nullptr; }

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
