#pragma once
#include "platform/Json.h"

namespace battle {
class StatGrant;
}

namespace app {

// The filler of the units' `equipment` hook: what the unit's worn items in `account` give.
void GrantEquipment(battle::StatGrant& grant, const platform::Json& account);

}  // namespace app
