#pragma once
#include <functional>
#include <string>

#include "platform/Actions.h"
#include "platform/Component.h"
#include "platform/Fields.h"
#include "server/ServerAction.h"

namespace platform {
class Engine;
}

namespace meta {

using platform::Json;

// The one component of every button of the settings panel: `type` picks what a tap does,
// `num` the setting it acts on ("arr" + num), `setUpTra` the panel. The settings live in the
// store document "arrange" only, never in the account's save.
class SetUp : public platform::Component {
 public:
  static const platform::Fields& Declared();
  static platform::Actions<SetUp>& Taps();
  void OnTap() override;

  static constexpr const char* kPanel = "SetUp/HomeSetUp";

  platform::TapKind type;
  int num = 0;
  std::string set_up_tra = kPanel;

  // Shows the panel with the account name, the settings as stored and the sign-in's reward.
  static void OpenSetUp(platform::Engine& engine, const std::string& panel_path);
  void ClickArrange();
  // 1 lowers the setting, 2 raises it, within 1..5 for the automatic sale and 0..3 for a volume.
  void LeftOrRight(int ltype);
  // A sound setting's volume as the panel shows it, in percent.
  static int GetArrvolume(const Json& setting);
  void LoadUser();

 private:
  // Edits the setting "arr" + num, stores it and shows it.
  void Change(const std::function<void(Json& setting, bool sale)>& edit);
  platform::Routine LoadUserRun();
  server::ServerAction load_{*this};
};

}  // namespace meta
