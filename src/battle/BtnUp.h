#pragma once

#include "platform/Actions.h"
#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/Node.h"

namespace battle {

// A between-wave tile in an enemy slot ("Y1/Btn" …) or a button or card of the choice panels
// ("CenterMap"); its kind (`type`) selects what a tap does (its action in Taps()).
class BtnUp : public platform::Component {
 public:
  static const platform::Fields& Declared();
  static platform::Actions<BtnUp>& Taps();
  void OnTap() override;

  platform::TapKind type;  // "Nothing" once used up
  int id = 0;              // skill id, attribute code, event id or 0
  int threetype = 0;       // 1 attribute card, 2 skill card
  int num = 0;             // price in run gold; 0 = free
  // The enemy slot (or, on the buy button, the card) this button acts on.
  platform::NodeHandle tran;
};

}  // namespace battle
