#pragma once
#include <functional>
#include <utility>
#include <vector>

#include "platform/Engine.h"

namespace platform {

// The components of one source folder. Each component's file adds itself with one call at
// start-up; the app installs the folder's list with one call, so a new panel touches no list.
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

// Registers component C under `name` with its declared fields; `wiring` runs with it, e.g. to
// hand a menu below C's folder the action that opens C's panel. Used as
//   [[maybe_unused]] const bool registered = platform::RegisterPanel<Lv>(Panels(), "Lv");
template <class C>
bool RegisterPanel(Registrations& folder, const char* name, std::function<void()> wiring = {}) {
  return folder.Add([name, wiring = std::move(wiring)] {
    RegisterDeclared<C>(name);
    if (wiring) wiring();
  });
}

}  // namespace platform
