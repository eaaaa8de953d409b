// The between-wave side of the run's skills: offer cards, taking a skill, the upgrade list.
#include <algorithm>
#include <string>
#include <vector>

#include "battle/AttRunLv.h"
#include "battle/BtnUp.h"
#include "battle/SkillBook.h"
#include "core/ListView.h"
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

// Does nothing when the path is not found or the node has no Label, so a template may leave a part
// out.
void SetLabel(Node* root, const std::string& path, const std::string& text) {
  if (Node* n = root->FindOrNull(path))
    if (auto* label = n->Get<platform::Label>()) label->SetText(text);
}

void SetIcon(Node* root, const std::string& path, int ico) {
  if (Node* n = root->FindOrNull(path))
    if (auto* image = n->Get<platform::Image>())
      image->SetSprite("Img/Bg/ico/" + std::to_string(ico));
}

// A tile of a choice list made the choice of skill `id`, acting with `action`.
battle::BtnUp* MakeEntry(Node& tile, const char* action, int id) {
  auto* up = tile.Get<battle::BtnUp>();
  if (!up) return nullptr;
  tile.SetName(std::to_string(id));
  up->type = battle::BtnUp::Taps().Named(up->engine(), action);
  up->threetype = 2;
  up->id = id;
  return up;
}

bool IsPassive(const SkillDef& row) {
  return row.type == 2 || row.type == 4;
}

// What casting costs, as the table has it (the bar's panel shows the values after talents).
std::string CastText(const SkillDef& row) {
  if (IsPassive(row)) return "常驻生效";
  return "魔法" + std::to_string(row.neng) + " 冷却" + std::to_string(row.cooling_time);
}

// The offered skill as the bar holds it: taking a held skill levels it up instead.
struct Held {
  int lv = 0, max_lv = 0;  // lv 0: not held
};

std::string LevelText(const SkillDef& row, Held held) {
  if (held.lv == 0) return "最大等级：" + std::to_string(row.ShownMaxLv());
  if (held.lv >= held.max_lv) return "已拥有：已满级";
  return "已拥有：升至Lv" + std::to_string(held.lv + 1) + "/" + std::to_string(held.max_lv);
}

void OfferCard(Node& card, const battle::RunSkills::Offer& c, Held held) {
  const SkillDef* row = SkillBook::Current().Find(c.id);
  battle::BtnUp* up = MakeEntry(card, "SelectCard", c.id);
  if (!row || !up) return;
  SetLabel(&card, "Lv", LevelText(*row, held));
  SetLabel(&card, "TopImage/Name", row->name);
  SetLabel(&card, "TopImage/Type", IsPassive(*row) ? "被动" : "主动");
  SetLabel(&card, "Cast", CastText(*row));
  SetLabel(&card, "Aim", IsPassive(*row) ? "" : row->type == 3 ? "需选目标" : "无需目标");
  SetLabel(&card, "Num", StaticSkill::SkillDes(*row, 1, 2));
  SetIcon(&card, "TopImage/Image", row->ico);
  Node* money = card.FindOrNull("Money");
  if (money) money->SetShown(c.price > 0);
  if (c.price > 0) {
    up->num = c.price;
    SetLabel(&card, "Money/Num", std::to_string(c.price));
  }
}

// A skill of the bar that may still go up, as its upgrade entry shows it.
struct Upgradable {
  int id, lv, max_lv;
};

void UpgradeEntry(Node& entry, const Upgradable& s) {
  if (!MakeEntry(entry, "SelectUpgrade", s.id)) return;
  const SkillDef* row = SkillBook::Current().Find(s.id);
  if (!row) return;
  SetIcon(&entry, "Icon", row->ico);
  SetLabel(&entry, "Lv", std::to_string(s.lv) + "/" + std::to_string(s.max_lv));
  SetLabel(&entry, "Name", row->name);
}

}  // namespace

void RunSkillSystem::OfferSkills(Node& list, int num1, int num2, int num3, int type) {
  platform::Engine& engine = run_.engine();
  const platform::Json& table = *core::Tool::Instance->userJob;
  const platform::Json tiers = table.value("att_public_skill", platform::Json::array());
  const auto random = [&engine](int lo, int hi) { return engine.random().Range(lo, hi); };
  std::vector<Offer> offers;
  for (const SkillOffer::Card& c : SkillOffer::Draw(tiers, num1, num2, num3, type, random))
    offers.push_back({c.id, c.price});
  ShowOffers(list, offers);
}

void RunSkillSystem::ShowOffers(Node& list, const std::vector<Offer>& offers) {
  auto* view = list.Get<core::ListView>();
  if (!view) return;
  struct Card {
    Offer offer;
    Held held;
  };
  std::vector<Card> cards;
  for (const Offer& c : offers) {
    if (SkillBook::Current().Find(c.id)) {
      const Skill* slot = BarSlot(c.id);
      cards.push_back({c, slot ? Held{slot->lv, slot->max_lv} : Held{}});
    } else {
      platform::LogError("no offered skill " + std::to_string(c.id));
    }
  }
  view->tile = "Run/BtnSkill";
  const int count = static_cast<int>(cards.size());
  view->Bind(count, [cards = std::move(cards)](Node& card, int i) {
    OfferCard(card, cards[i].offer, cards[i].held);
  });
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
  auto* view = list.Get<core::ListView>();
  if (!view) return;
  std::vector<Upgradable> skills;
  for (const Skill* s : Bar())
    if (s->lv < s->max_lv && StaticSkill::Family(s->id) != SkillFamily::kClass)
      skills.push_back({s->id, s->lv, s->max_lv});
  const int count = static_cast<int>(skills.size());
  view->Bind(count,
             [skills = std::move(skills)](Node& entry, int i) { UpgradeEntry(entry, skills[i]); });
}

}  // namespace skills
