#pragma once
#include <functional>
#include <string>

#include "platform/Component.h"

namespace core {

using platform::Json;

// A button of the home screen's menu: `type` picks the panel it opens, `panel` names it.
class HomeMenu : public platform::Component {
 public:
  void Load(const Json& f) override;
  void OnTap() override;
  int type = 0;
  std::string panel;

  // Kinds whose panels belong to the subsystems above this one; the app registers them.
  using Action = std::function<void(HomeMenu&)>;
  static void RegisterKind(int type, Action action);
};

}  // namespace core
