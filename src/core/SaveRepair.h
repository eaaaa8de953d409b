#pragma once

#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Store.h"

namespace core {

using platform::Json;

class HomeLogin;

// A save that cannot be played is found once, at start-up: the damaged document is kept aside
// under "user_system_damaged", a run in progress is ended, and the first scene's panel "Repair"
// offers the cloud copy (when the store names an account) or a fresh start. Until the player
// chooses, the marker "repair" stays, so quitting in between asks again.
//
// This component is the panel's fresh-start button; the cloud copy's button belongs to the
// server protocol (server::CloudRepair).
class SaveRepair : public platform::Component {
 public:
  void OnTap() override;

  // True when a repair is pending (found now or at an earlier start).
  static bool Detect(platform::Store& store);
  // When the store's files could not be used as they are ("store_trouble", set by whoever
  // opened the store), tells the player first and starts the scene again once they read it:
  // true while that is under way.
  static bool Tell(HomeLogin& scene);
  // What a run and the home screen need of the account document.
  static bool Usable(const Json& doc);
  static void Show(HomeLogin& scene);
  // The cloud copy was stored: the home scene when it plays; otherwise the copy goes too, the
  // panel says so and offers only the fresh start.
  static void CloudLoaded(platform::Engine& engine);
  // The player chose: the marker goes and the home scene loads.
  static void Done(platform::Engine& engine);
};

}  // namespace core
