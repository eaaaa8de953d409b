#include "skills/RunSkillSystem.h"

#include <algorithm>
#include <string>

#include "battle/AttRunLv.h"
#include "battle/Enemy.h"
#include "battle/SkillBook.h"
#include "battle/StatGrant.h"
#include "battle/StaticUser.h"
#include "battle/TableValue.h"
#include "battle/User.h"
#include "core/ListView.h"
#include "core/SaveCaps.h"
#include "core/StaticSave.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Widgets.h"
#include "skills/Skill.h"
#include "skills/SkillStore.h"
#include "skills/StaticPassive.h"
#include "skills/StaticSkill.h"
#include "skills/StaticTalent.h"

namespace skills {

using battle::SkillBook;
using battle::SkillDef;
using battle::TableMemberInt;
using platform::Json;
using platform::Node;

namespace {

constexpr const char* kFree = "NullSkill";

// The equipment's bonus levels for skill `row` in the unit's `add_skill`.
int BonusLevels(const battle::User& unit, const SkillDef& row) {
  // Three bonuses add up: one for all skills, one for the skills of the row's `user`, one for this
  // skill id. With 1, 2 and 1 the result is 4. A row whose `user` is 0 gets no share of the
  // second.
  const Json& add = unit.add_skill;
  int b = TableMemberInt(add, "skill_all");
  if (row.user != 0 && add.is_object() && add.contains("skill_user_all"))
    b += TableMemberInt(add["skill_user_all"], std::to_string(row.user));
  if (add.is_object() && add.contains("skill_user"))
    b += TableMemberInt(add["skill_user"], std::to_string(row.id));
  return b;
}

}  // namespace

platform::ChildList<Skill> RunSkillSystem::Slots(const Node* row) {
  return platform::ChildList<Skill>(row);
}

platform::ChildList<Skill> RunSkillSystem::Bar() const {
  return Slots(run_.SkillBar());
}

Skill* RunSkillSystem::BarSlot(int id) const {
  // Asked on every hit (the damage pipeline's skill lookups): no list is built.
  const Node* bar = run_.SkillBar();
  if (!bar) return nullptr;
  // A slot being destroyed can still be among the children, so it is passed over and a removed
  // skill is no longer found.
  for (const auto& child : bar->Children())
    if (!child->Dying())
      if (Skill* s = child->Get<Skill>(); s && s->id == id) return s;
  return nullptr;
}

Node* RunSkillSystem::SlotRow(battle::User& unit) const {
  if (unit.IsHero()) return run_.SkillBar();
  return unit.node() ? unit.node()->FindOrNull("Call/Skills") : nullptr;
}

Skill* RunSkillSystem::NewSlot(battle::User& unit, int id, int ico) {
  // A companion without a "Call/Skills" node has no row, and then no slot is made.
  Node* row = SlotRow(unit);
  if (!row) return nullptr;
  Node* n = run_.engine().Instantiate(unit.IsHero() ? "Run/Skill" : "Run/MerSkill", row);
  Skill* slot = n ? n->Get<Skill>() : nullptr;
  if (!slot) return nullptr;
  n->SetName(std::to_string(id));
  if (Node* icon = n->FindOrNull("Icon"))
    if (auto* image = icon->Get<platform::Image>())
      image->SetSprite("Img/Bg/ico/" + std::to_string(ico));
  return slot;
}

void RunSkillSystem::AddSkill(battle::User& unit, int id, int lv) {
  const SkillDef* row = SkillBook::Current().Find(id);
  if (!row) {
    platform::LogError("no skill " + std::to_string(id));
    return;
  }
  const int b = BonusLevels(unit, *row);
  int level = lv + b;
  if (row->type == 4) {
    battle::StatGrant grant(unit, battle::StatGrant::Moment::kBuild);
    StaticTalent::AddTalSkill(grant, *row, level);
    return;
  }
  Skill* slot = NewSlot(unit, id, row->ico);
  if (!slot) return;
  // Single-level skills take no bonus; the raised maximum belongs to this slot, never the row.
  int most = row->max_lv;
  if (row->max_lv < 2) {
    level = lv;
  } else {
    most += b;
  }
  slot->RunSkill(unit, *row, level, 0);
  slot->max_lv = most;
  slot->ShowLevel();
  if (unit.IsHero()) {
    SkillStore::Put(run_.engine().store(), id, level, most, 0);
    SkillAdd();
  }
  StaticPassive::Learned(*slot);
}

void RunSkillSystem::CacheSkill(battle::User& hero) {
  const Json saved = SkillStore::Read(run_.engine().store());
  for (const auto& [key, entry] : saved.items()) {
    const SkillDef* row = SkillBook::Current().Find(key);
    if (!row || !entry.is_object()) continue;
    Skill* slot = NewSlot(hero, row->id, row->ico);
    if (!slot) continue;
    slot->RunSkill(hero, *row, TableMemberInt(entry, "lv"), TableMemberInt(entry, "num"));
    slot->max_lv = TableMemberInt(entry, "max_lv");
    slot->ShowLevel();
    if (entry.contains("undo")) slot->RecordOwnerStats(entry["undo"]);
    if (entry.contains("paid") && entry["paid"] == true) slot->KeepPaid();
  }
  SkillAdd();
}

void RunSkillSystem::SkillAdd() {
  Node* bar = run_.SkillBar();
  auto* empty = bar ? bar->Get<core::ListView>() : nullptr;
  if (!empty) return;
  int held = 0;
  for (Skill* s : Bar())
    if (StaticSkill::Family(s->id) != SkillFamily::kClass) ++held;
  const int free = core::kRunSkillCap.Clamp(run_.engine().store().GetInt("max_skill")) - held;
  // The empty slots follow the held skills and keep the template's name.
  empty->Bind(std::max(free, 0), [](Node& slot, int) { slot.SetName(kFree); });
}

void RunSkillSystem::Necromancy() {
  platform::Store& store = run_.engine().store();
  const core::StaticSave::View save = core::StaticSave::Peek(store);
  if (!save || core::StaticSave::Chosen(*save, core::StaticSave::Unit::kHero) != 4) return;
  ++run_.spe;
  if (run_.spe > 9 && store.GetInt("spe_num") <= 9) {
    run_.spe = 0;
    store.AddInt("spe_num", 1);
    if (Node* ts = run_.engine().Scene()->FindOrNull("Bottom/TopAtt/Ts"))
      if (auto* label = ts->Get<platform::Label>())
        label->SetText(std::to_string(store.GetInt("spe_num")));
  }
}

void RunSkillSystem::SkillTimeDel(battle::Enemy& enemy) {
  Necromancy();
  for (Skill* s : Bar()) {
    // The cooldown drops before the passives and companions act, so an effect that lengthens it
    // later in the turn is not shortened again in the same step.
    if (s->cooling > 0) {
      --s->cooling;
      s->RefTime();
    }
    if (s->Passive()) s->SkillPassive(&enemy);
  }
  UsersAtt(&enemy);
  // The mercenary's revival countdown follows in the battle's turn (AttRunLv::MercenaryTurn).
}

void RunSkillSystem::UsersAtt(battle::Enemy* en) {
  for (battle::User* us : run_.Companions()) {
    if (us->life <= 0) continue;
    for (int i = 0; i < us->user_num && us->life > 0 && run_.RunOn(); ++i) {
      // The target may have died by an earlier action, so it is checked before each one and
      // replaced. Without an enemy the action runs with istype 2, in which slots only count down
      // and passives still work.
      if (!en || !en->Alive()) en = battle::StaticUser::GetEnemy();
      SkillAtt(*us, en, en ? 1 : 2);
    }
  }
}

void RunSkillSystem::SkillAtt(battle::User& us, battle::Enemy* en, int istype) {
  // One action casts at most one skill. After a cast istype becomes 2, so the later slots only
  // count down and the ordinary attack below is left out.
  for (Skill* s : Slots(SlotRow(us)))
    if (s->MerSkillRun(en, istype) == 2) istype = 2;
  if (istype == 1 && en && us.life > 0 && run_.RunOn()) us.Ordinary(*en);
}

bool RunSkillSystem::GetWzSkill(int id, battle::Enemy& enemy) {
  Skill* slot = BarSlot(id);
  if (slot) slot->GetWzSkill(enemy);
  // The aiming display is reset even when the slot is gone; the caller learns of that from the
  // false result.
  StaticSkill::DesZx(*run_.engine().Scene(), 2);
  return slot != nullptr;
}

void RunSkillSystem::CancelAim() {
  StaticSkill::DesZx(*run_.engine().Scene(), 2);
}

bool RunSkillSystem::RemoveSkill(int id) {
  Skill* slot = BarSlot(id);
  if (!slot) return false;
  slot->RemoveSkill();
  SkillAdd();
  return true;
}

bool RunSkillSystem::AutoSkill(const Json& skillauto, int& armed) {
  armed = 0;
  for (Skill* s : Bar()) {
    if (!skillauto.is_object() || !skillauto.contains(std::to_string(s->id))) continue;
    if (s->IsSkilluse(2) != 0) continue;
    if (battle::User* hero = run_.Hero(); hero && StaticSkill::CastIsIdle(s->id, *hero)) continue;
    s->SkillRunClick();
    if (s->type == 3) {
      armed = s->id;
      return false;
    }
    return true;
  }
  return false;
}

void RunSkillSystem::EnemyDieSkill(battle::Enemy& /*enemy*/) {
  if (!run_.Hero()) return;
  for (Skill* s : Bar()) StaticPassive::Kill(*s, true);
  for (battle::User* us : run_.Companions()) {
    if (!us->IsMercenary() || us->life <= 0) continue;
    for (Skill* s : Slots(SlotRow(*us))) StaticPassive::Kill(*s, false);
  }
}

std::optional<int> RunSkillSystem::SkillBarLevel(int id) const {
  if (const Skill* s = BarSlot(id)) return s->lv;
  return std::nullopt;
}

void RunSkillSystem::LengthenCooldowns(int turns) {
  for (Skill* s : Bar()) {
    if (s->Passive()) continue;
    // Ready slots are hit as well: one at 0 goes to `turns` and cannot be cast until that has run
    // down.
    s->cooling += turns;
    s->RefTime();
  }
}

void RunSkillSystem::SkillClickRun(int id, int lv, battle::User& user, battle::Enemy* enemy) {
  const SkillDef* row = SkillBook::Current().Find(id);
  if (!row) {
    platform::LogError("no skill " + std::to_string(id));
    return;
  }
  // No slot is passed, so this path takes no energy and starts no cooldown itself.
  StaticSkill::SkillClickRun(*row, lv, row->type, user, id, enemy, nullptr);
}

}  // namespace skills
