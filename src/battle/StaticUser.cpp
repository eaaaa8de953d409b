#include "battle/StaticUser.h"

#include "battle/AttRunLv.h"
#include "core/TalkSelect.h"

namespace battle {

platform::Pending<bool> StaticUser::TaskText(int type, const std::string& dec, int64_t num) {
  // The question belongs to the run: it cannot outlive the battle.
  if (AttRunLv* run = AttRunLv::Instance) return core::TalkSelect::Ask(*run, dec, type, num);
  platform::Pending<bool> no;
  no.Set(false);
  return no;
}

}  // namespace battle
