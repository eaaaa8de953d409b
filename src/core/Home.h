#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/Component.h"

namespace core {

using platform::Json;

// Controller of the home scene: start-up checks, the top bar and the equipment lists.
class Home : public platform::Component {
 public:
  static Home* Instance;
  ~Home() override;
  void Start() override;
  void Update(float dt) override;

  // Shown once when the home scene next starts (the registration's confirmation).
  static std::string arrival_prompt;

  std::optional<Json> talent;  // Talent table, empty until loaded
  bool isref = false;          // a daily refresh is due
  bool boolhome = false;       // the home-reward check is due
  int page = 1;                // backpack page shown

  // The account check sets these; the per-frame checks run only while one is pending.
  void SetIsRef(bool on);
  void SetBoolHome(bool on);

  // The account check with the server (started at every home start).
  void UserLogin();
  void RefTop();
  // The equipment screen's worn-item tiles and backpack page.
  void EquipList();
  void BackList(int page);

  // What the subsystems above this one put into the home screen; the app wires them in.
  struct Hooks {
    std::function<void(Home&)> user_login;
    std::function<void(Home&)> equip_list;
    std::function<void(Home&, int page)> back_list;
  };
  static Hooks hooks;

 private:
  platform::Routine LoadTalent();
  void HomeRewardCheck();
};

}  // namespace core
