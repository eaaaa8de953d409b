#include "skills/Skill.h"

#include "battle/User.h"
#include "platform/Widgets.h"
#include "skills/SkillBook.h"

namespace skills {

void Skill::OnTap() {}

void Skill::RunSkill(battle::User& skilluser, const SkillDef& runskill, int runlv, int rcooling) {
  id = runskill.id;
  type = runskill.type;
  max_lv = runskill.max_lv;
  lv = runlv;
  cooling = rcooling;
  user_ = skilluser.node() ? skilluser.node()->Handle() : platform::NodeHandle();
  if (rcooling > 0) RefTime();
}

const SkillDef* Skill::Row() const {
  return SkillBook::Current().Find(id);
}

battle::User* Skill::Owner() const {
  platform::Node* n = user_.Get();
  return n ? n->Get<battle::User>() : nullptr;
}

void Skill::RefTime() {
  if (!node()) return;
  if (platform::Node* n = node()->FindOrNull("Num"))
    if (auto* label = n->Get<platform::Label>())
      label->SetText(cooling > 0 ? std::to_string(cooling) : "");
}

void Skill::ClearCooling() {
  cooling = 0;
  RefTime();
}

}  // namespace skills
