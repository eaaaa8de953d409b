#pragma once
#include <nlohmann/json.hpp>

namespace platform {
// Documents keep their members in insertion order: the save is sent to the server as stored.
using Json = nlohmann::ordered_json;
}  // namespace platform
