// The between-wave side of the run's skills: offer cards, taking a skill, the upgrade list.
#include <algorithm>
#include <string>

#include "battle/AttRunLv.h"
#include "battle/BtnUp.h"
#include "battle/SkillBook.h"
#include "core/SaveCaps.h"
#include "core/Tool.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Widgets.h"
#include "skills/RunSkillSystem.h"
#include "skills/Skill.h"
#include "skills/SkillOffer.h"
#include "skills/StaticSkill.h"

namespace skills {

using battle::SkillBook;
using battle::SkillDef;
using platform::Node;

namespace {

void SetLabel(Node* root, const std::string& path, const std::string& text) {
  if (Node* n = root->FindOrNull(path))
    if (auto* label = n->Get<platform::Label>()) label->SetText(text);
}

void SetIcon(Node* root, const std::string& path, int ico) {
  if (Node* n = root->FindOrNull(path))
    if (auto* image = n->Get<platform::Image>())
      image->SetSprite("Img/Bg/ico/" + std::to_string(ico));
}

// A choice in `list` made from `name`, acting with `kind` on skill `id`.
Node* NewEntry(platform::Engine& engine, Node& list, const char* name, int kind, int id) {
  Node* n = engine.Instantiate(name, &list);
  auto* up = n ? n->Get<battle::BtnUp>() : nullptr;
  if (!up) return nullptr;
  n->SetName(std::to_string(id));
  up->type = kind;
  up->threetype = 2;
  up->id = id;
  return n;
}

}  // namespace

void RunSkillSystem::OfferSkills(Node& list, int num1, int num2, int num3, int type) {
  platform::Engine& engine = run_.engine();
  const platform::Json& table = *core::Tool::Instance->userJob;
  const platform::Json tiers = table.value("att_public_skill", platform::Json::array());
  const auto random = [&engine](int lo, int hi) { return engine.random().Range(lo, hi); };
  for (const SkillOffer::Card& c : SkillOffer::Draw(tiers, num1, num2, num3, type, random)) {
    const SkillDef* row = SkillBook::Current().Find(c.id);
    if (!row) {
      platform::LogError("no offered skill " + std::to_string(c.id));
      continue;
    }
    Node* card = NewEntry(engine, list, "Run/BtnSkill", 2, c.id);
    if (!card) continue;
    SetLabel(card, "Lv", "最大等级：" + std::to_string(std::max(row->max_lv, 1)));
    SetLabel(card, "TopImage/Name", row->name);
    SetLabel(card, "TopImage/Type", row->type == 2 ? "被动" : "主动");
    SetLabel(card, "Num", StaticSkill::SkillDes(*row, 1, 2));
    SetIcon(card, "TopImage/Image", row->ico);
    Node* money = card->FindOrNull("Money");
    if (money) money->SetShown(c.price > 0);
    if (c.price > 0) {
      card->Get<battle::BtnUp>()->num = c.price;
      SetLabel(card, "Money/Num", std::to_string(c.price));
    }
  }
}

battle::RunSkills::Take RunSkillSystem::TakeSkill(int id) {
  if (Skill* slot = BarSlot(id)) {
    if (slot->lv >= slot->max_lv) return Take::kMaxed;
    slot->AddLv();
    return Take::kLevelled;
  }
  if (!SkillBook::Current().Find(id)) return Take::kUnknown;
  const auto run_skill = [](const Skill* s) {
    return StaticSkill::Family(s->id) != SkillFamily::kClass;
  };
  const int64_t held = std::ranges::count_if(Bar(), run_skill);
  if (held >= core::kRunSkillCap.Clamp(run_.engine().store().GetInt("max_skill")))
    return Take::kFull;
  battle::User* hero = run_.Hero();
  if (!hero) return Take::kUnknown;
  AddSkill(*hero, id, 1);
  return Take::kAdded;
}

void RunSkillSystem::UpgradeEntries(Node& list) {
  for (Skill* s : Bar()) {
    if (s->lv >= s->max_lv || StaticSkill::Family(s->id) == SkillFamily::kClass) continue;
    const SkillDef* row = s->Row();
    Node* entry = NewEntry(run_.engine(), list, "Run/SkillUp", 14, s->id);
    if (!entry || !row) continue;
    SetIcon(entry, "Icon", row->ico);
    SetLabel(entry, "Lv", std::to_string(s->lv) + "/" + std::to_string(s->max_lv));
    SetLabel(entry, "Name", row->name);
  }
}

}  // namespace skills
