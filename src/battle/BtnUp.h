#pragma once

#include "platform/Component.h"

namespace battle {

// A between-wave tile in an enemy slot ("Y1/Btn" …); its kind (`type`) selects what a tap does.
// Kinds 17 (the final boss), 18 and 19 (a potion) act here; the choice panels of the other kinds
// come with the between-wave choices: until then such a tile says so and the run goes on.
class BtnUp : public platform::Component {
 public:
  void Load(const platform::Json& fields) override;
  void OnTap() override;

  int type = 0;  // 0 = used up
};

}  // namespace battle
