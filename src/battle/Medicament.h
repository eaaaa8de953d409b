#pragma once
#include <cstdint>

#include "platform/Actions.h"
#include "platform/Component.h"
#include "platform/Fields.h"

namespace platform {
class Store;
}

namespace battle {

// One of the hero's two potion buttons: its kind drinks life ("m1") or energy ("m2"). Drinking
// uses no turn.
class Medicament : public platform::Component {
 public:
  static const platform::Fields& Declared();
  static platform::Actions<Medicament>& Taps();
  void OnTap() override;

  // What a potion gives: (10 + 3 × the potion talent's level) % of `most`, at least 35.
  static int64_t Amount(int64_t most, int talent_level);
  // Drinks one life (`life`) or energy potion for the hero, as a tap does; false when none is
  // left, the bar is full (said to the player) or no run goes on.
  static bool Drink(platform::Store& store, bool life);

  platform::TapKind type;
};

}  // namespace battle
