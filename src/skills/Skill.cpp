#include "skills/Skill.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "battle/AttRunLv.h"
#include "battle/Enemy.h"
#include "battle/Halo.h"
#include "battle/SkillBook.h"
#include "battle/StaticUser.h"
#include "battle/TableValue.h"
#include "battle/User.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "platform/Engine.h"
#include "platform/Registrations.h"
#include "platform/Widgets.h"
#include "skills/SkillStore.h"
#include "skills/StaticPassive.h"
#include "skills/StaticSkill.h"

namespace skills {

using battle::SkillBook;
using battle::SkillDef;
using platform::Json;
using platform::Node;

namespace {

void SetLabel(Node* root, const char* path, std::string_view text) {
  if (Node* n = root ? root->FindOrNull(path) : nullptr)
    if (auto* label = n->Get<platform::Label>()) label->SetText(text);
}

// Level of key `key` of the save document's object `field`, 0 when absent.
int SaveLevel(const platform::Store& store, const char* field, const char* key) {
  // Reads the save document, not the run's state. A missing document, object or key all count as
  // level 0.
  const core::StaticSave::View save = core::StaticSave::Peek(store);
  if (!save) return 0;
  auto obj = save->find(field);
  return obj == save->end() ? 0 : battle::TableMemberInt(*obj, key);
}

bool SaveHasKey(const platform::Store& store, const char* field, int id) {
  const core::StaticSave::View save = core::StaticSave::Peek(store);
  if (!save) return false;
  auto obj = save->find(field);
  return obj != save->end() && obj->is_object() && obj->contains(std::to_string(id));
}

void ShowSpeNum(const platform::Store& store, Node* scene) {
  SetLabel(scene, "Bottom/TopAtt/Ts", std::to_string(store.GetInt("spe_num")));
}

}  // namespace

const platform::Fields& Skill::Declared() {
  static const platform::Fields fields = platform::Fields()
                                             .Add("type", &Skill::type, 0)
                                             .Add("lv", &Skill::lv, 0)
                                             .Add("max_lv", &Skill::max_lv, 0)
                                             .Add("id", &Skill::id, 0)
                                             .Add("cooling", &Skill::cooling, 0)
                                             .Add("skillclick", &Skill::skillclick, true);
  return fields;
}

void Skill::RunSkill(battle::User& skilluser, const SkillDef& runskill, int runlv, int rcooling) {
  id = runskill.id;
  type = runskill.type;
  max_lv = runskill.max_lv;
  lv = runlv;
  cooling = rcooling;
  spe_paid_ = false;
  // The owner is kept as a node handle and looked up on each use, so Owner can return null and its
  // callers must check for that.
  user_ = skilluser.node() ? skilluser.node()->Handle() : platform::NodeHandle();
  // Comes last because RefTime needs the id, the cooldown and the owner set above.
  if (rcooling > 0) RefTime();
}

const SkillDef* Skill::Row() const {
  return SkillBook::Current().Find(id);
}

battle::User* Skill::Owner() const {
  platform::Node* n = user_.Get();
  return n ? n->Get<battle::User>() : nullptr;
}

bool Skill::OwnerHasTal(const char* key) const {
  const battle::User* owner = Owner();
  return owner && owner->HasTal(key);
}

namespace {
// What the owner's talents and features take off a skill's cooldown.
struct CoolingRule {
  int id;
  const char* tal;
  int turns;
};
constexpr CoolingRule kCoolingRules[] = {
    {351, "fea16", 1},
    {52, "67", 1},
    {52, "fea11", 1},
    {3, "35", 2},
};
}  // namespace

int Skill::GetCoolingTime() const {
  const SkillDef* row = Row();
  if (!row) return 0;
  int c = row->cooling_time;
  if (const battle::Halo* halo = battle::Halo::Instance) c += halo->enemy_skill_time;
  if (battle::AttRunLv* run = battle::AttRunLv::Instance)
    if (run->Skills().SkillBarLevel(315)) c -= 1;
  for (const CoolingRule& rule : kCoolingRules)
    if (rule.id == id && OwnerHasTal(rule.tal)) c -= rule.turns;
  return std::max(c, 0);
}

int Skill::GetNeng() const {
  const SkillDef* row = Row();
  if (!row) return 0;
  // Each level of the saved talent 18 takes one off the cost: 20 at level 3 costs 17.
  return std::max(row->neng - SaveLevel(engine().store(), "tal", "18"), 0);
}

int Skill::GetSpe() const {
  const SkillDef* row = Row();
  return row ? row->spe : 0;
}

int Skill::IsSkilluse(int mertype) {
  if (Passive()) return 1;
  battle::User* owner = Owner();
  if (!owner) return 1;
  if (mertype == 2) {
    if (id == 39 && StaticSkill::LiveCompanion("39")) return 4;
    if (id == 25)
      if (battle::User* skeletons = StaticSkill::LiveCompanion("25"))
        if (skeletons->user_num >= lv / 5 + 1 + (OwnerHasTal("fea8") ? 1 : 0)) return 4;
  }
  if (fill_ > 0) return 1;
  if (owner->neng < GetNeng()) return 2;
  if (owner->skillrun) return 3;
  const int cost = GetSpe();
  if (cost <= 0 || spe_paid_) return 0;
  platform::Store& store = engine().store();
  const int points = store.GetInt32("spe_num");
  if (points < cost) {
    if (!OwnerHasTal("fea4")) return 4;
    const int e = static_cast<int>(int64_t{owner->GetMaxAttr(2)} * (cost - points) / 10);
    if (owner->neng < e) {
      if (core::Tool* tool = core::Tool::Instance) tool->NoText("死灵之力不足");
      return 4;
    }
    store.SetInt("spe_num", 0);
    owner->SkillConsume(e, 1);
  } else {
    store.SetInt("spe_num", points - cost);
  }
  MarkPaid(true);
  ShowSpeNum(store, engine().Scene());
  return 0;
}

void Skill::OnTap() {
  battle::AttRunLv* run = battle::AttRunLv::Instance;
  if (!run || !run->RunOn() || Passive() || !skillclick) return;
  const int r = IsSkilluse(1);
  // Result 1, not ready, has no text, so a tap on a cooling slot is ignored silently.
  const char* text = r == 2   ? "法力值不足"
                     : r == 3 ? "技能被封印中"
                     : r == 4 ? "死灵之力不足"
                              : nullptr;
  if (r <= 0) {
    SkillRunClick();
  } else if (text && core::Tool::Instance) {
    core::Tool::Instance->NoText(text);
  }
}

void Skill::SkillRunClick() {
  if (type != 3) {
    GetWzSkill();
    return;
  }
  const SkillDef* row = Row();
  battle::AttRunLv* run = battle::AttRunLv::Instance;
  if (!row || !run) return;
  run->attSkillid = id;
  Node* scene = engine().Scene();
  if (Node* panel = scene->FindOrNull("SkillDes")) {
    engine().Panels().Open(*panel);
    SetLabel(panel, "Name", row->name);
    SetLabel(panel, "Des", PanelText());
    SetLabel(panel, "Des2", StaticSkill::SkillDes(*row, lv, 1));
  }
  StaticSkill::DesZx(*scene, 1);
}

const std::string& Skill::PanelText() const {
  // Built into one kept buffer: automatic play arms a targeted slot on most turns.
  static std::string text;
  text.assign("类型：")
      .append(type == 2 ? "被动" : "主动")
      .append("\r\n等级：")
      .append(std::to_string(lv))
      .append("/")
      .append(std::to_string(std::max(max_lv, 1)))
      .append("\r\n魔法：")
      .append(std::to_string(GetNeng()))
      .append("\r\n冷却：")
      .append(std::to_string(cooling))
      .append("/")
      .append(std::to_string(GetCoolingTime()))
      .append("\r\n\r\n");
  return text;
}

void Skill::Cast(battle::Enemy* enemy, bool keep_cooling) {
  const SkillDef* row = Row();
  battle::User* owner = Owner();
  if (!row || !owner) return;
  MarkPaid(false);
  owner->SkillConsume(GetNeng(), 1);
  if (!keep_cooling) cooling = GetCoolingTime();
  RefTime();
  StaticSkill::SkillClickRun(*row, lv, type, *owner, id, enemy, this);
}

void Skill::MarkPaid(bool paid) {
  if (spe_paid_ == paid) return;
  spe_paid_ = paid;
  // The hero's mark goes with its slot's entry, so that a resumed run does not charge again.
  if (const battle::User* owner = Owner(); owner && owner->IsHero())
    SkillStore::Set(engine().store(), id, "paid", paid);
}

void Skill::GetWzSkill(battle::Enemy& enemy) {
  Cast(&enemy, false);
}

void Skill::GetWzSkill() {
  battle::User* owner = Owner();
  // The roll is made only for skill 53 with the talent. At 30 or below the cooldown is left as it
  // was, so a ready slot stays ready.
  const bool keep = id == 53 && owner && owner->HasTal("fea3") && owner->Random(1, 101) <= 30;
  Cast(nullptr, keep);
}

// Called once for each action, so a stack of three steps a cooldown three times in a turn. A
// cooldown of 2 falls to 1, then 0, and the third call can cast again.
int Skill::MerSkillRun(battle::Enemy* enemy, int istype) {
  if (Passive()) {
    SkillPassive(enemy);
    return 1;
  }
  const SkillDef* row = Row();
  battle::User* owner = Owner();
  if (istype == 1 && cooling <= 0 && row && owner) {
    // A row with a life limit is cast only at or below that percentage. At 130 of 400 life the
    // share is 32, so a limit of 30 holds it back and the slot stays ready. With the switch for
    // this id in the save, the unit from MinLifeUser is judged instead of the owner.
    if (row->life) {
      const bool switched =
          SaveHasKey(engine().store(), owner->IsHero() ? "user_sk_def" : "mer_sk_def", id);
      battle::User* judged = switched ? battle::StaticUser::MinLifeUser() : owner;
      if (!judged) judged = owner;
      const int most = judged->GetMaxAttr(1);
      const int64_t percent = most > 0 ? int64_t{judged->life} * 100 / most : 0;
      if (static_cast<float>(percent) > *row->life) return 1;
    }
    // A companion's cast takes no energy; the cooldown is its only price.
    cooling = GetCoolingTime();
    CoolingNum();
    StaticSkill::SkillClickRun(*row, lv, type, *owner, id, enemy, this);
    return 2;
  }
  if (cooling > 0) --cooling;
  CoolingNum();
  return 1;
}

void Skill::SkillPassive(battle::Enemy* enemy) {
  StaticPassive::Turn(*this, enemy);
}

void Skill::SetFill(float fill) {
  // Stored even when the slot has no overlay image, because IsSkilluse reads it.
  fill_ = fill;
  if (Node* n = node() ? node()->FindOrNull("Image") : nullptr)
    if (auto* image = n->Get<platform::Image>()) image->SetFill(fill);
}

void Skill::RefTime() {
  SetFill(battle::Attribute::Fill(cooling, GetCoolingTime()));
  // Only the hero's cooldown is saved, under "num", the key from which CacheSkill restores it.
  if (const battle::User* owner = Owner(); owner && owner->IsHero())
    SkillStore::Set(engine().store(), id, "num", cooling);
  SetLabel(node(), "Num", cooling > 0 ? std::to_string(cooling) : "");
}

void Skill::CoolingNum() {
  // Unlike RefTime this writes nothing to the store and hides the overlay once the cooldown is
  // over.
  SetLabel(node(), "Num", cooling > 0 ? std::to_string(cooling) : "");
  if (Node* n = node() ? node()->FindOrNull("Image") : nullptr) n->SetShown(cooling > 0);
  const SkillDef* row = Row();
  SetFill(battle::Attribute::Fill(cooling, row ? row->cooling_time : 0));
}

void Skill::ClearCooling() {
  cooling = 0;
  RefTime();
}

void Skill::ShowLevel() {
  SetLabel(node(), "Lv", std::to_string(lv) + "/" + std::to_string(std::max(max_lv, 1)));
}

void Skill::AddLv() {
  ++lv;
  SkillStore::Set(engine().store(), id, "lv", lv);
  StaticPassive::Raised(*this);
  ShowLevel();
  if (battle::AttRunLv* run = battle::AttRunLv::Instance) run->UserRef();
}

void Skill::RemoveSkill() {
  StaticPassive::Removed(*this);
  if (battle::User* owner = Owner()) {
    owner->RemoveModifiers(Source());
    if (owner->IsHero()) SkillStore::Erase(engine().store(), id);
  }
  if (node()) node()->Destroy();
}

void Skill::AddOwnerStat(int code, float amount) {
  battle::User* owner = Owner();
  if (!owner) return;
  owner->AddModifier(Source(), code, amount);
  StoreOwnerStats();
}

void Skill::RecordOwnerStats(const Json& undo) {
  battle::User* owner = Owner();
  if (!owner || !undo.is_array()) return;
  // Entries that are not a pair of numbers are skipped. The rest are only recorded, since adding
  // them would count each gift twice.
  for (const Json& pair : undo)
    if (pair.is_array() && pair.size() == 2 && pair[0].is_number() && pair[1].is_number())
      owner->RecordModifier(Source(), pair[0].get<int>(), pair[1].get<float>());
  StoreOwnerStats();
}

void Skill::StoreOwnerStats() {
  const battle::User* owner = Owner();
  if (!owner || !owner->IsHero()) return;
  // The list is rebuilt from the owner's records each time, as [stat, amount] pairs such as [3,
  // 12], and replaces the stored one.
  Json undo = Json::array();
  for (const battle::Modifier& m : owner->ModifierRecords().Of(Source()))
    undo.push_back({m.stat, m.amount});
  SkillStore::Set(engine().store(), id, "undo", undo);
}

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<Skill>("Skill");
}  // namespace

}  // namespace skills
