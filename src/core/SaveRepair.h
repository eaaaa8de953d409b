#pragma once
#include <functional>
#include <string>

#include "platform/Component.h"
#include "platform/Http.h"
#include "platform/Store.h"

namespace core {

using platform::Json;

class HomeLogin;

// A save that cannot be played is found once, at start-up: the damaged document is kept aside
// under "user_system_damaged", a run in progress is ended, and the first scene's panel "Repair"
// offers the cloud copy (when the store names an account) or a fresh start. Until the player
// chooses, the marker "repair" stays, so quitting in between asks again.
//
// Its buttons: `type` 1 loads the cloud copy, 2 starts afresh.
class SaveRepair : public platform::Component {
 public:
  void Load(const Json& f) override;
  void OnTap() override;
  int type = 0;

  // True when a repair is pending (found now or at an earlier start).
  static bool Detect(platform::Store& store);
  // What a run and the home screen need of the account document.
  static bool Usable(const Json& doc);
  static void Show(HomeLogin& scene);

  // The cloud copy comes from the server protocol, above this folder; the app wires it in.
  struct CloudLoad {
    std::function<platform::Pending<platform::HttpReply>(platform::Engine&)> send;
    // "" when the copy was stored, otherwise the prompt that says why not.
    std::function<std::string(platform::Store&, const platform::HttpReply&)> adopt;
  };
  static CloudLoad cloud;

 private:
  platform::Routine LoadCloud();
  void Done();
  bool busy_ = false;
};

}  // namespace core
