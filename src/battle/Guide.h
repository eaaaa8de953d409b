#pragma once
#include "platform/Actions.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Fields.h"

namespace battle {

// The first run's hints, one at a time in the battle's panel "Guide": three as the first battle
// starts, the fourth at the first between-wave tile. How many were seen is the settings
// document's "guide" (a fresh install starts at 0; a document without it has seen them all), so
// they are shown once per install and never travel with the save. The panel carries the
// component with kind "Nothing"; its buttons carry "Next" and "Skip".
class Guide : public platform::Component {
 public:
  static constexpr int kHints = 4;
  static const platform::Fields& Declared();
  static platform::Actions<Guide>& Taps();
  void Start() override;
  void OnTap() override;
  // A between-wave tile has appeared.
  static void TileShown(platform::Engine& engine);

  platform::TapKind type;

 private:
  // Shows the next hint when it is due at this point of the run: the start's or the first tile's.
  static void ShowDue(platform::Engine& engine, bool at_tile);
  static void Seen(platform::Engine& engine, int seen);
};

}  // namespace battle
