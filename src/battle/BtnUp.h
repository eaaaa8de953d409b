#pragma once

#include "platform/Actions.h"
#include "platform/Component.h"
#include "platform/Fields.h"

namespace battle {

// A between-wave tile in an enemy slot ("Y1/Btn" …); its kind (`type`) selects what a tap does
// (its action in Taps()). The final boss and the potions act here; the choice panels of the
// other tiles come with the between-wave choices: until then such a tile says so and the run
// goes on.
class BtnUp : public platform::Component {
 public:
  static const platform::Fields& Declared();
  static platform::Actions<BtnUp>& Taps();
  void OnTap() override;

  int type = 0;  // 0 = used up
};

}  // namespace battle
