#include "platform/Actions.h"

#include <charconv>

#include "platform/Engine.h"
#include "platform/Log.h"

namespace platform {

std::string ActionsBase::Name(Engine& engine, TapKind kind) const {
  const Json& section = engine.ActionNames(panel_);
  auto it = section.find(std::to_string(kind.number_));
  return it != section.end() && it->is_string() ? it->get<std::string>() : std::string();
}

TapKind ActionsBase::Named(Engine& engine, const std::string& name) const {
  for (const auto& [kind, action] : engine.ActionNames(panel_).items()) {
    int number = 0;
    const auto [end, error] = std::from_chars(kind.data(), kind.data() + kind.size(), number);
    if (action != name || error != std::errc() || end != kind.data() + kind.size()) continue;
    // A kind the code sets is checked when set, as scene data is checked when it loads.
    if (!Has(name)) LogError(Problem(engine, TapKind(number)));
    return TapKind(number);
  }
  LogError("no action \"" + name + "\" of " + panel_ + " in Settings/actions.json");
  return TapKind();
}

std::string ActionsBase::Problem(Engine& engine, TapKind kind) const {
  const std::string name = Name(engine, kind);
  const std::string what = "kind " + std::to_string(kind.number_) + " of " + panel_;
  if (name.empty()) return what + " is not in Settings/actions.json";
  if (!Has(name)) return what + " (\"" + name + "\") has no handler";
  return {};
}

void LogActionProblem(const std::string& problem) {
  LogError(problem);
}

}  // namespace platform
