#include "battle/EnemySkill.h"

#include <string>

#include "battle/Attribute.h"
#include "platform/Node.h"
#include "platform/Registrations.h"
#include "platform/Widgets.h"

namespace battle {

void EnemySkill::Set(int skill_id, int level, int skill_type, int length) {
  id = skill_id;
  lv = level;
  type = skill_type;
  cooling_time = length;
  SetCooling(0);
}

void EnemySkill::SetCooling(int turns) {
  cooling = turns;
  platform::Node* n = node();
  if (!n) return;
  if (platform::Node* num = n->FindOrNull("Num"))
    if (auto* label = num->Get<platform::Label>())
      label->SetText(cooling > 0 ? std::to_string(cooling) : std::string());
  if (platform::Node* overlay = n->FindOrNull("Image"))
    if (auto* image = overlay->Get<platform::Image>())
      image->SetFill(Attribute::Fill(cooling, cooling_time));  // a length of 0 shows 0
}

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<EnemySkill>("EnemySkill");
}  // namespace

}  // namespace battle
