// The details panel "EnemyDes" of the battle: an enemy's (its information button) or a
// companion's (a tap on its card) picture, name, attack, defence and every skill with what it
// does at the unit's level. Reading it takes no turn.
#include <string>
#include <vector>

#include "battle/BtnUp.h"
#include "battle/Enemy.h"
#include "battle/EnemySkill.h"
#include "battle/SkillBook.h"
#include "battle/User.h"
#include "core/ListView.h"
#include "platform/Engine.h"
#include "platform/Registrations.h"
#include "platform/Widgets.h"
#include "skills/RunSkillSystem.h"
#include "skills/Skill.h"
#include "skills/StaticSkill.h"

namespace skills {

namespace {

using battle::Enemy;
using battle::EnemySkill;
using platform::Node;

// What the panel shows of one unit.
struct Details {
  std::string picture, name, kind;
  int att = 0, def = 0;
  std::vector<EnemySkill::State> skills;
};

void SetLabel(Node* root, const char* path, const std::string& text) {
  if (Node* n = root->FindOrNull(path))
    if (auto* label = n->Get<platform::Label>()) label->SetText(text);
}

void SetSprite(Node* root, const char* path, const std::string& sprite) {
  if (Node* n = root->FindOrNull(path))
    if (auto* image = n->Get<platform::Image>()) image->SetSprite(sprite);
}

std::string Sprite(const Node* unit, const char* path) {
  const Node* n = unit ? unit->FindOrNull(path) : nullptr;
  const auto* image = n ? n->Get<platform::Image>() : nullptr;
  return image ? image->sprite() : std::string();
}

void Entry(Node& tile, const EnemySkill::State& held) {
  const battle::SkillDef* row = battle::SkillBook::Current().Find(held.id);
  if (!row) return;
  tile.SetName(std::to_string(held.id));
  SetSprite(&tile, "Icon", "Img/Bg/ico/" + std::to_string(row->ico));
  SetLabel(&tile, "Name", row->name + " Lv" + std::to_string(held.lv));
  SetLabel(&tile, "Cd",
           held.cooling > 0 ? "冷却中：" + std::to_string(held.cooling) + "回合" : std::string());
  SetLabel(&tile, "Des", StaticSkill::SkillDes(*row, held.lv, 1));
}

void Show(platform::Engine& engine, Details details) {
  Node* panel = engine.Scene()->Find("EnemyDes");
  Node* skills = panel ? panel->FindOrNull("Skills") : nullptr;
  auto* list = skills ? skills->Get<core::ListView>() : nullptr;
  if (!list) return;
  SetSprite(panel, "Bg/Image", details.picture);
  SetLabel(panel, "Name", details.name);
  SetLabel(panel, "Kind", details.kind);
  SetLabel(panel, "Att/Num", "攻击 " + std::to_string(details.att));
  SetLabel(panel, "Def/Num", "防御 " + std::to_string(details.def));
  std::erase_if(details.skills, [](const EnemySkill::State& held) {
    return !battle::SkillBook::Current().Find(held.id);
  });
  if (Node* none = panel->FindOrNull("None")) none->SetShown(details.skills.empty());
  const int count = static_cast<int>(details.skills.size());
  list->Bind(count,
             [held = std::move(details.skills)](Node& tile, int i) { Entry(tile, held[i]); });
  engine.Panels().Open(*panel);
}

const char* EnemyKind(const Enemy& enemy) {
  if (enemy.isboss == 2 || enemy.isboss == 3) return "首领";
  return enemy.isboss == 1 ? "精英" : "敌人";
}

// The information button sits on the enemy's card.
void EnemyInfo(battle::BtnUp& button) {
  Node* card = button.node()->Parent();
  const Enemy* enemy = card ? card->Get<Enemy>() : nullptr;
  if (!enemy || !enemy->Alive()) return;
  Show(button.engine(),
       {Sprite(card, "Bg/Image"), enemy->enemyjob.value("name", std::string()), EnemyKind(*enemy),
        enemy->GetMaxAttr(3), enemy->GetMaxAttr(4), enemy->SkillList()});
}

void CompanionInfo(battle::BtnUp& button) {
  const battle::User* unit = button.node()->Get<battle::User>();
  if (!unit || unit->IsHero()) return;
  std::vector<EnemySkill::State> held;
  for (const Skill* slot : RunSkillSystem::Slots(button.node()->FindOrNull("Call/Skills")))
    held.push_back({slot->id, slot->lv, slot->cooling});
  Show(button.engine(), {Sprite(button.node(), "Call/Bg/Image"), unit->user_name, "同伴",
                         unit->GetMaxAttr(3), unit->GetMaxAttr(4), std::move(held)});
}

[[maybe_unused]] const bool registered = platform::Panels().Add([] {
  battle::BtnUp::Taps().Set("EnemyInfo", EnemyInfo);
  battle::BtnUp::Taps().Set("CompanionInfo", CompanionInfo);
});

}  // namespace

}  // namespace skills
