#pragma once

#include "platform/Actions.h"
#include "platform/Component.h"
#include "platform/Fields.h"

namespace platform {
class Engine;
}

namespace battle {

// A button of the battle screen's controls; its kind (`type`) selects what a tap does (its
// action in Taps()): the skill list, the attribute sheet, automatic play and its options, the
// difficulty note, surrender. The skill list's actions belong to the skills library, which sets
// them.
class UserBtn : public platform::Component {
 public:
  static const platform::Fields& Declared();
  static platform::Actions<UserBtn>& Taps();
  void OnTap() override;

  // The skill list's automation switch for skill `id`: on while "skillauto" holds it.
  static void DesSkillAuto(platform::Engine& engine, int id);

  // The two test buttons (kills +49, a huge hit on the boss) are placed in the scene, and act,
  // only in a developer's build started with --dev-buttons; a player's game refuses the flag.
  static bool dev_buttons;

  platform::TapKind type;
  int id = 0;   // a skill id or an option number
  int num = 0;  // a skill level
};

}  // namespace battle
