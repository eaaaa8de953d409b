#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace platform {
// Documents keep their members in insertion order: the save is sent to the server as stored.
using Json = nlohmann::ordered_json;

// The text of doc.dump(), written over `out`: a document rewritten again and again keeps
// reusing the same buffer instead of building a new string each time.
void DumpInto(const Json& doc, std::string& out);
}  // namespace platform
