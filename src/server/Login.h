#pragma once
#include <string>

#include "platform/Actions.h"
#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/Node.h"

namespace server {

using platform::Json;

// The name a sign-in was sent for, kept until one succeeds or the account check accepts the
// device's token: until then the server may have replaced the token the device still holds.
inline constexpr const char* kSignInPending = "signin_pending";

// A button of the login panel: its kind registers or signs in with the typed name and password.
// The panel's buttons share the screen's one action: a registration and a login never run
// together.
class Login : public platform::Component {
 public:
  static const platform::Fields& Declared();
  static platform::Actions<Login>& Taps();
  void Start() override;
  void OnTap() override;
  void noText(const std::string& text, platform::Node* prompt = nullptr);
  void UserLogin(bool registering);

  platform::TapKind type;
  std::string username;   // path (from the scene root) of the name field
  std::string pwd;        // path of the password field
  std::string defPrompt;  // path of the panel's prompt box

 private:
  platform::NodeHandle prompt_;
};

}  // namespace server
