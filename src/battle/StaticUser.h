#pragma once
#include <cstdint>
#include <string>

#include "platform/Routine.h"

namespace battle {

// Helpers of the battle's units.
class StaticUser {
 public:
  // Asks the player to confirm `dec` in the dialogue "TalkSelect", whose "Btn1" carries `type`
  // and `num`. True once confirmed; false on cancel and when the run's scene ends first:
  //   if (co_await StaticUser::TaskText(1, "是否确定删除技能", id)) DelSkill(id);
  static platform::Pending<bool> TaskText(int type, const std::string& dec, int64_t num);
};

}  // namespace battle
