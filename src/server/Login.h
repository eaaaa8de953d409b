#pragma once
#include <string>

#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/Node.h"
#include "server/ServerAction.h"

namespace server {

using platform::Json;

// A button of the login panel: registers (type 1) or logs in (type 2) with the typed name and
// password.
class Login : public platform::Component {
 public:
  static const platform::Fields& Declared();
  void Start() override;
  void OnTap() override;
  void noText(const std::string& text, platform::Node* prompt = nullptr);
  void UserLogin(const std::string& user_name, const std::string& password, int login_type);

  int type = 0;
  std::string username;   // path (from the scene root) of the name field
  std::string pwd;        // path of the password field
  std::string defPrompt;  // path of the panel's prompt box

 private:
  platform::Routine Register(std::string name, std::string password);
  platform::Routine SignIn(std::string name, std::string password);
  platform::NodeHandle prompt_;
  ServerAction action_{*this};
};

}  // namespace server
