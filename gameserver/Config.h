#pragma once
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace gs {

struct ConfigError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The server's config file: one `NAME = VALUE` per line, NAME a command-line flag without its
// dashes, `#` starts a comment line, blank lines are skipped. Switches take `true` or `false`;
// `limit` may be given several times (`limit = login-per-address=40`). Returns the flags the
// file stands for, in its order, so that flags given after them override them. Throws
// ConfigError naming the line for an unknown name, a missing value or a bad switch.
std::vector<std::string> ConfigFlags(std::string_view text);

// ConfigFlags of a file; throws ConfigError when it cannot be read.
std::vector<std::string> ReadConfigFile(const std::string& path);

}  // namespace gs
