#pragma once
#include <string>

namespace server {

// Where the game server is and what the account-abnormal message names as contact. Set once at
// start from the settings file and the command line.
struct ServerConfig {
  std::string base_url = "https://127.0.0.1:8443";
  std::string support = "10086";
  static ServerConfig& Current();
};

}  // namespace server
