/*
 * Defines the one hook pointer, null until something is installed.
 */
#include "battle/SkillHooks.h"

namespace battle {

SkillHooks* SkillHooks::installed = nullptr;

}  // namespace battle
