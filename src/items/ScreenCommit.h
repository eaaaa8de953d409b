#pragma once
#include <functional>
#include <string>

#include "items/StaticBackpack.h"
#include "platform/Engine.h"

namespace items::screen {

using Op = std::function<StaticBackpack::Outcome(Json& doc, const Json& equip_table)>;

// Every operation of the equipment screen reads the save afresh, changes it, stores it at once
// when the change was made and tells the player the outcome's prompt.
StaticBackpack::Outcome Commit(platform::Engine& engine, const Op& op);
// The screen shows the mercenary's items (`eq_mer` 2), else the hero's.
bool Mer(const platform::Engine& engine);
platform::Node* ScenePath(platform::Engine& engine, const std::string& path);
// After a change: the top bar, the worn row and backpack page `page` (0 = the page shown).
void Redraw(int page = 0);

}  // namespace items::screen
