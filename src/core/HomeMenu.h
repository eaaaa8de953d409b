#pragma once
#include <string>

#include "platform/Actions.h"
#include "platform/Component.h"
#include "platform/Fields.h"

namespace core {

using platform::Json;

// A button of the home screen's menu: `type` picks the panel it opens, `panel` names it.
class HomeMenu : public platform::Component {
 public:
  static const platform::Fields& Declared();
  void OnTap() override;
  platform::TapKind type;
  std::string panel;

  // Actions whose panels belong to the subsystems above this one are set by the app.
  static platform::Actions<HomeMenu>& Taps();
};

}  // namespace core
