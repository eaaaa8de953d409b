/*
 * Answers the units' questions about targets and confirmation from the current run, looked up
 * through AttRunLv::Instance on each call. Without a run the lookups return null, and TaskText
 * hands back a result already set to false.
 */
#include "battle/StaticUser.h"

#include "battle/AttRunLv.h"
#include "battle/Enemy.h"
#include "battle/User.h"
#include "core/TalkSelect.h"

namespace battle {

User* StaticUser::GetUser(int att_type) {
  AttRunLv* run = AttRunLv::Instance;
  return run ? run->GetUser(att_type) : nullptr;
}

Enemy* StaticUser::GetEnemy() {
  AttRunLv* run = AttRunLv::Instance;
  if (!run) return nullptr;
  for (const char* slot : {"Y1", "Y2", "Y3", "Y4"})
    if (Enemy* e = run->SlotEnemy(slot); e && e->isAtt && e->Alive()) return e;
  Enemy* boss = run->BossEnemy();
  return boss && boss->isAtt && boss->Alive() ? boss : nullptr;
}

User* StaticUser::MinLifeUser() {
  AttRunLv* run = AttRunLv::Instance;
  if (!run) return nullptr;
  // With no hero, the first active companion starts the comparison; on a tie the earlier unit
  // stays.
  User* best = run->Hero();
  for (User* u : run->Companions())
    if (u->Active() && (!best || u->GetMinLife() < best->GetMinLife())) best = u;
  return best;
}

platform::Pending<bool> StaticUser::TaskText(int type, const std::string& dec, int64_t num) {
  // The question belongs to the run: it cannot outlive the battle.
  if (AttRunLv* run = AttRunLv::Instance) return core::TalkSelect::Ask(*run, dec, type, num);
  platform::Pending<bool> no;
  no.Set(false);
  return no;
}

}  // namespace battle
