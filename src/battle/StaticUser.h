#pragma once
#include <cstdint>
#include <string>

#include "platform/Routine.h"

namespace battle {

class Enemy;
class User;

// Helpers of the battle's units.
class StaticUser {
 public:
  // The player unit enemies aim at: the first living companion that is not a rear mercenary
  // (att_type 1) or any living one (2); the hero when there is none.
  static User* GetUser(int att_type);
  // The first engaged enemy of the slots Y1..Y4, then of the boss position; null when none.
  static Enemy* GetEnemy();
  // The living ally with the lowest life fraction: the hero unless a companion that is not
  // waiting to revive is strictly lower.
  static User* MinLifeUser();
  // Asks the player to confirm `dec` in the dialogue "TalkSelect", whose "Btn1" carries `type`
  // and `num`. True once confirmed; false on cancel and when the run's scene ends first:
  //   Pending<bool> asked = StaticUser::TaskText(1, "是否确定删除技能", id);
  //   if (co_await asked) DelSkill(id);
  // (built before the co_await: g++ 12 miscompiles temporaries inside one)
  static platform::Pending<bool> TaskText(int type, const std::string& dec, int64_t num);
};

}  // namespace battle
