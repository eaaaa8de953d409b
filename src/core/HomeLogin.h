#pragma once
#include <string>

#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/Node.h"
#include "platform/Store.h"

namespace core {

using platform::Json;

// Controller of the first scene: makes sure a save exists, then hands over to the home scene.
class HomeLogin : public platform::Component {
 public:
  static HomeLogin* Instance;
  // Set by the home screen's account button: the first scene then stays with its login panel.
  static bool open_login;
  ~HomeLogin() override;
  static const platform::Fields& Declared();
  void Start() override;

  void Login();
  void NoText(const std::string& text, platform::Node* prompt = nullptr);
  static void UserInitialization(platform::Store& store);
  static Json InitialDocument();

 private:
  std::string prompt_path_ = "Prompt";
  platform::NodeHandle def_prompt_;
};

}  // namespace core
