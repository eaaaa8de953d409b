#include "battle/StaticEvent.h"

#include <string>

#include "battle/AttRunLv.h"
#include "battle/BtnUp.h"
#include "battle/Enemy.h"
#include "battle/StaticChoice.h"
#include "battle/User.h"
#include "core/SaveCaps.h"
#include "core/Tool.h"
#include "platform/Engine.h"
#include "platform/Store.h"
#include "platform/Widgets.h"

namespace battle {

using platform::Node;

namespace {

// An event that sells an attribute for gold.
struct Bargain {
  int gold = 0;      // price
  int attr = 0;      // attribute code raised, 0 none
  int attr_num = 0;  // before the difficulty factor
};

// Events that trade gold for an attribute.
Bargain Trade(int id) {
  // The price is fixed and only the gain grows with difficulty: event 2 gives 2, or 6 at
  // difficulty 2, for the same 100 gold.
  switch (id) {
    case 2:
      return {100, 2, 2};
    case 13:
      return {50, 1, 2};
    case 14:
      return {50, 3, 25};
    case 15:
      return {50, 4, 25};
    default:
      return {};
  }
}

// Says why an event is refused; false, the outcome of a refusal.
bool Refuse(const std::string& why) {
  if (core::Tool* tool = core::Tool::Instance) tool->NoText(why);
  return false;
}

// The outcome of an event taken: false when it was refused (the panel stays open).
bool Outcome(int id, User& hero, platform::Store& store, int diff) {
  const int64_t gold = store.GetInt("money");
  if (const Bargain b = Trade(id); b.attr != 0) {
    if (gold < b.gold) return Refuse("金币不足");
    hero.AddAttr(b.attr, static_cast<float>(StaticEvent::DiffNum(b.attr_num, diff)));
    store.SetInt("money", gold - b.gold);
    return true;
  }
  switch (id) {
    case 3:
      hero.Treatment(hero.GetMaxAttr(1) / 2);
      hero.SkillConsume(hero.GetMaxAttr(2) / 2, 2);
      return true;
    case 4:
      store.SetInt("money", gold + 200);
      return true;
    case 11:
      store.SetInt("money", gold + 100);
      return true;
    case 5:
      if (hero.life <= 20) return Refuse("生命不足");
      hero.life -= 20;
      hero.SkillConsume(80, 2);
      return true;
    case 6:
      if (hero.neng < 20) return Refuse("能量不足");
      hero.Treatment(80);
      hero.SkillConsume(20, 1);
      return true;
    case 7:
      if (hero.life <= 50) return Refuse("生命不足");
      hero.life -= 50;
      store.SetInt("money", gold + 200);
      return true;
    case 9:
      if (gold < 100) return Refuse("金币不足");
      if (store.GetInt("max_skill") >= core::kRunSkillCap.high) return Refuse("技能栏已到上限");
      store.SetInt("money", gold - 100);
      store.AddInt("max_skill", 1);
      AttRunLv::Instance->Skills().RefillFreeSlots();
      return true;
    case 12:
      hero.SkillConsume(200, 2);
      return true;
    case 16:
      return true;
    default:
      return false;
  }
}

void ShowEventPanel(bool shown) {
  if (Node* n = AttRunLv::Instance->engine().Scene()->FindOrNull("CenterMap/Event"))
    n->SetShown(shown);
}

}  // namespace

int StaticEvent::DiffNum(int n, int diff) {
  return diff == 2 ? 3 * n : n;
}

std::string StaticEvent::EventText(int id, int diff) {
  const auto d = [diff](int n) { return std::to_string(DiffNum(n, diff)); };
  switch (id) {
    case 1:
    case 10:
      return "选择一个技能";
    case 2:
      return "消耗100金币，防御+" + d(2);
    case 3:
      return "恢复50%生命和魔力";
    case 4:
      return "获得200金币";
    case 5:
      return "恢复80魔力，损失20生命";
    case 6:
      return "恢复80生命，损失20魔力";
    case 7:
      return "获得200金币，损失50生命";
    case 8:
      return "升级一个技能";
    case 9:
      return "消耗100金币，提高可使用技能上限";
    case 11:
      return "获得100金币";
    case 12:
      return "获得200魔力";
    case 13:
      return "消耗50金币，攻击+" + d(2);
    case 14:
      return "消耗50金币，生命上限+" + d(25);
    case 15:
      return "消耗50金币，魔力上限+" + d(25);
    case 16:
      return "直接离开";
    default:
      return "";
  }
}

std::vector<int> StaticEvent::RandomEvents(int roll) {
  switch (roll) {
    case 1:
      return {5, 6, 7, 16};
    case 2:
      return {10, 11, 12, 16};
    case 3:
      return {13, 14, 15, 16};
    case 4:
      return {7, 8, 10, 16};
    // Covers 5 and every other roll outside 1 to 4.
    default:
      return {2, 9, 4, 16};
  }
}

void StaticEvent::EventRun(int id, Node* slot) {
  AttRunLv& run = *AttRunLv::Instance;
  if (id == 1 || id == 10) {
    // Hides this panel alone, because the one opened next lies under the same map.
    ShowEventPanel(false);
    if (Node* list = StaticChoice::Hq(slot, 1))
      id == 1 ? run.Skills().OfferSkills(*list, 0, 2, 1, 1)
              : run.Skills().OfferSkills(*list, 2, 1, 0, 1);
    return;
  }
  if (id == 8) {
    ShowEventPanel(false);
    StaticChoice::SkillUps(slot);
    return;
  }
  User* hero = run.Hero();
  if (!hero) return;
  platform::Store& store = run.engine().store();
  // An id without a text is unknown: it skips Outcome and closes the panels, but does not continue
  // the run. The difficulty passed here has no effect on whether the text is empty.
  const bool known = !EventText(id, 1).empty();
  if (known && !Outcome(id, *hero, store, store.GetInt32("runlv_diff"))) return;
  run.UserRef();
  StaticChoice::ClosePanels();
  if (known) StaticChoice::Continue(slot);
}

void StaticEvent::Dor(int type, Node* slot) {
  if (!slot || !Special(type)) return;
  AttRunLv& run = *AttRunLv::Instance;
  if (type >= 4) {
    const std::string id = std::to_string(type + 4);
    const platform::Json& table = (*core::Tool::Instance->enemyJob)["enemy"];
    if (!table.contains(id)) return;
    platform::Json rec = table[id];
    rec["id"] = id;
    run.AddEnemy(rec, slot->Name(), 0);
    return;
  }
  if (Node* enemy = slot->FindOrNull("Enemy")) enemy->SetShown(false);
  Node* btn = slot->FindOrNull("Btn");
  if (!btn) return;
  btn->SetShown(true);
  if (Node* text = btn->FindOrNull("Text"))
    if (auto* label = text->Get<platform::Label>()) label->SetText("金矿");
  if (Node* icon = btn->FindOrNull("Icon"))
    if (auto* image = icon->Get<platform::Image>()) {
      image->SetSprite("Img/Bg/Equip/jk");
      image->SetTint(platform::Color{255, 255, 132, 255});
    }
  if (auto* up = btn->Get<BtnUp>()) up->type = BtnUp::Taps().Named(up->engine(), "GoldMine");
}

bool StaticEvent::SlotTaken(Node* slot, const Node* except) {
  if (!slot) return true;
  if (Node* n = slot->FindOrNull("Enemy"))
    // A dying enemy's slot is refilled by its death routine, once its kill is counted.
    if (auto* e = n->Get<Enemy>(); e && n->Shown() && (e->Alive() || e->isoverdie == 1))
      return true;
  Node* btn = slot->FindOrNull("Btn");
  if (!btn || btn == except || !btn->Shown()) return false;
  const auto* up = btn->Get<BtnUp>();
  return up && up->type != platform::TapKind::Nothing();
}

}  // namespace battle
