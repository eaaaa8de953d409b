#pragma once
#include <functional>
#include <utility>
#include <vector>

#include "platform/Engine.h"

namespace platform {

// The game's components. Each component's file adds itself with one call at start-up; the app
// installs the list once, so a new panel touches no list.
class Registrations {
 public:
  using Step = std::function<void()>;
  bool Add(Step step) {
    steps_.push_back(std::move(step));
    return true;
  }
  void Install() const {
    for (const Step& step : steps_) step();
  }

 private:
  std::vector<Step> steps_;
};

// The one list, filled before main runs.
Registrations& Panels();

// Registers component C under `name` with its declared fields when the app installs the list;
// `wiring` runs with it, e.g. to hand a menu below C's folder the action that opens C's panel:
//   [[maybe_unused]] const bool registered = platform::RegisterPanel<Lv>("Lv");
template <class C>
bool RegisterPanel(const char* name, std::function<void()> wiring = {}) {
  return Panels().Add([name, wiring = std::move(wiring)] {
    RegisterDeclared<C>(name);
    if (wiring) wiring();
  });
}

}  // namespace platform
