#pragma once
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
  void EquipList();
  void BackList(int page);

 private:
  platform::Routine LoadTalent();
  platform::Routine UserLoginRun();
  // Shows the message box "YC" and hides the home panel.
  void Block(const std::string& message);
  void HomeRewardCheck();
};

}  // namespace core
