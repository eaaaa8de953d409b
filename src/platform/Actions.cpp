/*
 * Turns a tap's numeric kind into an action name through the panel's section of the action table,
 * and words what is missing when that fails.
 */
#include "platform/Actions.h"

#include "platform/Engine.h"
#include "platform/Log.h"

namespace platform {

std::string ActionsBase::Name(Engine& engine, int kind) const {
  const Json& section = engine.ActionNames(panel_);
  // JSON keys are text, so kind 3 is looked up as "3".
  auto it = section.find(std::to_string(kind));
  return it != section.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string ActionsBase::Problem(Engine& engine, int kind) const {
  const std::string name = Name(engine, kind);
  if (name.empty())
    return "kind " + std::to_string(kind) + " of " + panel_ + " is not in Settings/actions.json";
  if (!Has(name))
    return "kind " + std::to_string(kind) + " of " + panel_ + " (\"" + name + "\") has no handler";
  return {};
}

void LogActionProblem(const std::string& problem) {
  LogError(problem);
}

}  // namespace platform
