#include "battle/Enemy.h"

#include <algorithm>
#include <cmath>

#include "battle/AttRunLv.h"
#include "battle/Buff.h"
#include "battle/Halo.h"
#include "battle/SkillBook.h"
#include "battle/SkillHooks.h"
#include "battle/StaticRun.h"
#include "battle/TableValue.h"
#include "battle/UnitHooks.h"
#include "battle/User.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "items/StaticEquip.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registrations.h"
#include "platform/Widgets.h"

namespace battle {

using platform::Node;

namespace {

// Without a Tool the draw is simply min, so list picks take the first element.
int Draw(int min, int max) {
  return core::Tool::Instance ? core::Tool::Instance->GetRandom(min, max) : min;
}

void SetText(Node* root, const std::string& path, const std::string& text) {
  if (!root) return;
  if (Node* n = root->FindOrNull(path))
    if (auto* label = n->Get<platform::Label>()) label->SetText(text);
}

void ClearChildren(Node* holder) {
  if (!holder) return;
  for (const auto& child : holder->Children()) child->Destroy();
}

bool RunOn() {
  return AttRunLv::Instance && AttRunLv::Instance->RunOn();
}

}  // namespace

const platform::Fields& Enemy::Declared() {
  return Attribute::Declared();
}

AuraModifiers Enemy::Aura() const {
  return Halo::Current();
}

Node* Enemy::Slot() const {
  return node() ? node()->Parent() : nullptr;
}

Node* Enemy::DeBuffRow() const {
  return node() ? node()->FindOrNull("DeBuff") : nullptr;
}

// With no attacking user there is no critical roll and no life steal, only the hit itself.
int Enemy::DamageEntry(int att_num, int att_type, int is_fatal) {
  return GetInjury(att_num, att_type, is_fatal, nullptr).first;
}

void Enemy::InitializationGo(const Json& userjob, int boss) {
  ++generation_;
  // The object's previous enemy may still be dying: its auras and its numbers go with it.
  DelHalo();
  DropTexts();
  enemyjob = userjob;
  isAtt = false;
  AttRun(0);
  isboss = boss;
  isoverdie = 0;
  enemyId = TableInt(userjob.value("id", Json(0)));
  node()->SetShown(true);
  Initialization(userjob, 2);
  dizziness = Json::object();
  Node* holder = node()->FindOrNull("Buffs");
  ClearChildren(holder);
  SaveSkill(userjob.value("skill", Json::object()), holder);
  life = GetMaxAttr(1);
  neng = max_neng;
  // Halves go to the even neighbour.
  const double g = userjob.value("gold", Json(0)).is_number() ? userjob["gold"].get<double>() : 0;
  gold = StaticRun::TruncSat(std::nearbyint(g));
  if (Node* n = node()->FindOrNull("Bg/Image"))
    if (auto* image = n->Get<platform::Image>())
      image->SetSprite("Img/Bg/Enemy/" + TableId(userjob.value("ico", Json("1"))));
  SetText(node(), "Name", userjob.value("name", std::string()));
  UserRef();
}

// Skills are grouped by difficulty: at runlv_diff 2 only the object under "2" is read, each of its
// keys being a skill id and its value the level. An enemy with no group for the difficulty gets no
// skills.
void Enemy::SaveSkill(const Json& skills, Node* tr) {
  const std::string diff = std::to_string(engine().store().GetInt("runlv_diff"));
  if (!skills.is_object() || !skills.contains(diff) || !skills[diff].is_object()) return;
  for (const auto& [id, lv] : skills[diff].items()) SaveSkillRun(tr, id, TableInt(lv, 1));
}

void Enemy::SaveSkillRun(Node* tr, const std::string& id, int lv) {
  const SkillDef* row = SkillBook::Current().Find(id);
  Node* icon = tr ? engine().Instantiate("Run/Buffimg", tr) : nullptr;
  if (icon) {
    icon->SetName(id);
    const int ico = row ? row->ico : 0;
    const auto& icos = AttRunLv::Instance ? AttRunLv::Instance->icos : std::vector<std::string>{};
    if (ico >= 0 && ico < static_cast<int>(icos.size()))
      if (auto* image = icon->Get<platform::Image>()) image->SetSprite(icos[ico]);
    if (auto* state = icon->Get<EnemySkill>())
      state->Set(TableInt(Json(id)), lv, row ? row->type : 0, row ? row->enemy_cooling_time : 0);
  }
  if (row) UnitHooks::EnemySkillStart(*this, *row, lv, icon);
  tal[id] = lv;
}

platform::ChildList<EnemySkill> Enemy::SkillIcons() const {
  return platform::ChildList<EnemySkill>(node() ? node()->FindOrNull("Buffs") : nullptr);
}

std::vector<EnemySkill::State> Enemy::SkillList() const {
  std::vector<EnemySkill::State> out;
  for (const EnemySkill* s : SkillIcons()) out.push_back(s->Look());
  return out;
}

int Enemy::DropChance() const {
  if (isboss == 2 || isboss == 3) return 100000;
  if (isboss == 1) return 4000;
  return std::clamp(TableInt(enemyjob.value("drop", Json(10))), 0, 100000);
}

void Enemy::UserRef() {
  Node* n = node();
  if (!n) return;
  const int a = GetMaxAttr(3), d = GetMaxAttr(4);
  // Compares the base stat with the current one: for a base of 10, 12 shows green, 8 red and 10
  // white.
  auto colour = [](int base, int now) {
    if (base < now) return platform::Color{0, 255, 0, 255};
    if (base > now) return platform::Color{255, 0, 0, 255};
    return platform::Color{255, 255, 255, 255};
  };
  auto show = [&](const char* path, int value, platform::Color c) {
    if (Node* x = n->FindOrNull(path))
      if (auto* label = x->Get<platform::Label>()) {
        label->SetText(std::to_string(value));
        label->SetColor(c);
      }
  };
  show("Att/Num", a, colour(att, a));
  show("Def/Num", d, colour(def, d));
  // A killing blow can push life below zero; the label stops at 0.
  SetText(n, "Xue/Num", std::to_string(std::max(life, 0)));
  if (Node* x = n->FindOrNull("Xue/Xue2"))
    if (auto* image = x->Get<platform::Image>()) image->SetFill(Fill(life, GetMaxAttr(1)));
}

void Enemy::AttRun(int atype) {
  isAtt = atype == 1;
  if (Node* n = node() ? node()->FindOrNull("AttRun") : nullptr) n->SetShown(isAtt);
}

void Enemy::OnTap() {
  ClickRun();
}

void Enemy::ClickRun() {
  AttRunLv* run = AttRunLv::Instance;
  if (!run || !run->RunOn() || !Alive() || !node()->ShownInTree()) return;
  User* hero = run->Hero();
  if (!hero) return;
  AttRun(1);
  run->Skills().SkillTimeDel(*this);
  run->MercenaryTurn();
  std::string anim = "Anim/Buff/1";
  if (run->attSkillid <= 0) {
    hero->Ordinary(*this);
  } else {
    if (const SkillDef* row = SkillBook::Current().Find(run->attSkillid))
      if (!row->anim.empty()) anim = row->anim;
    run->Skills().GetWzSkill(run->attSkillid, *this);
    run->attSkillid = 0;
    if (Node* des = engine().Scene()->FindOrNull("SkillDes")) engine().Panels().Close(*des);
  }
  if (!run->RunOn()) return;
  hero->ActiveSkillRun(*this);
  if (!run->RunOn()) return;
  run->OneBuff();
  if (!run->RunOn()) return;
  run->PlayAnim(anim, isboss == 2 || isboss == 3 ? node() : Slot());
  run->ThreeBuff();
  if (!run->RunOn()) return;
  run->IsAtt();
  if (!run->RunOn()) return;
  UnitContext turn{*this, hero};
  SkillHooks::Unit(Hook::kPlayerTurn, turn);
}

// ---- Attacking ------------------------------------------------------------------------------

void Enemy::Ordinary() {
  OrdinaryRun();
  const int r = Draw(0, 101);
  // One extra attack at most, when combo reaches the draw: a combo of 30 succeeds on 30 and fails
  // on 31. The first attack may already have ended the run or this enemy.
  if (combo >= r && RunOn() && Alive()) OrdinaryRun();
}

void Enemy::OrdinaryRun() {
  AttRunLv* run = AttRunLv::Instance;
  if (!run) return;
  User* u = run->GetUser(1);
  if (!u) return;
  const int t = OrdinaryKind(*u);
  UnitContext attack{*this, u};
  // The base damage is set before the hook, which may change both the damage and the number of
  // hits read below.
  attack.hit = GetMaxAttr(3);
  SkillHooks::Unit(Hook::kEnemyAttack, attack);
  int64_t A = 0, D = 0;
  for (int i = 0; i < attack.hits; ++i) {
    // An attack of several hits stops when the run ends between them.
    if (attack.hits > 1 && !run->RunOn()) break;
    // A sums the attack values sent and D the damage the target reports back; the healing uses D,
    // the add-ons use A.
    A += attack.hit;
    D += u->OrdinaryInjury(attack.hit, t, *this);
  }
  if (att_life > 0 && Alive()) {
    // With att_life 20 and 150 damage dealt, the enemy heals 30.
    const int heal = StaticRun::TruncSat(static_cast<double>(att_life) * D / 100);
    if (heal > 0) {
      Treatment(heal);
      UserRef();
    }
  }
  const Halo* halo = Halo::Instance;
  const int64_t r1 = (halo ? halo->enemy_ordinary_res1 : 0) + ordinary_res1;
  const int64_t r2 = (halo ? halo->enemy_ordinary_res2 : 0) + ordinary_res2;
  const int64_t r3 = (halo ? halo->enemy_ordinary_res3 : 0) + ordinary_res3;
  // Each add-on is a percentage of A with its own damage type: A 200 and r1 15 give an extra hit
  // of 30 of type 1. Fractions are dropped, and the 64-bit product cannot overflow at ordinary
  // values.
  const int64_t add_ons[][2] = {{A * r1 / 100, 1}, {A * r2 / 100, 3}, {A * r3 / 100, 4}};
  for (const auto& [amount, type] : add_ons) {
    if (!run->RunOn()) return;
    if (amount > 0) u->OrdinaryInjury(StaticRun::Sat(amount), static_cast<int>(type), *this);
  }
}

// ---- Being hit ------------------------------------------------------------------------------

std::pair<int, int> Enemy::OrdinaryInjury(int att_num, int type, User* user, int fatal) {
  int crit = 1;
  if (user) {
    const int r = Draw(1, 101);
    // This loss comes before the main hit and takes a tenth of the current life, 35 of 350; below
    // 20 it is 1, so a low life never rounds down to no loss.
    if (user->overwhelming >= static_cast<float>(r)) LifeDel(life < 20 ? 1 : life / 10, "碾压-");
    const int s = Draw(1, 101);
    // The user's chance and the attack's bonus add up: 25 and 10 make every draw up to 35
    // critical.
    if (user->fatal_att + static_cast<float>(fatal) >= static_cast<float>(s)) crit = 2;
  }
  const auto result = GetInjury(att_num, type, crit, user);
  if (user) {
    // The user heals by a percentage of the main hit alone, 6 for 12 percent of 50; the
    // overwhelming loss above is not counted.
    const double a =
        static_cast<double>(user->att_life) + (Halo::Instance ? Halo::Instance->user_att_life : 0);
    if (a > 0) {
      const int heal = StaticRun::TruncSat(a * result.first / 100);
      if (heal > 0) user->Treatment(heal);
      if (user->IsHero()) user->HeroRef();
    }
  }
  return result;
}

std::pair<int, int> Enemy::GetInjury(int att_num, int type, int is_fatal, User* user) {
  // A retired enemy (its slot took something else) is out of play.
  if (!node() || !node()->Shown()) return {0, 0};
  const int d = Injury(att_num, type, is_fatal, nullptr, user);
  UserRef();
  HitContext hit{*this, nullptr, type, d};
  SkillHooks::Hit(Hook::kHitSettled, hit);
  int died = 0;
  if (life <= 0 && isoverdie == 0) {
    if (engine().store().GetString("runlv_type") != "4") GetEquip();
    StartDeath();
    died = 1;
  }
  return {d, died};
}

// ---- Death ----------------------------------------------------------------------------------

platform::Routine Enemy::RunDie(uint64_t generation) {
  co_await platform::Wait{0.5};
  // A death still pending when the run ended, or when the slot got a new enemy, does nothing.
  if (generation != generation_ || !RunOn()) co_return;
  AfterDeath();
  // The kill's gold and the slot it refilled reach the store in the same frame.
  if (AttRunLv* run = AttRunLv::Instance) run->SaveSlots();
}

void Enemy::StartDeath() {
  isoverdie = 1;
  AttRun(0);
  StartRoutine(RunDie(generation_));
}

void Enemy::AfterDeath() {
  AttRunLv& run = *AttRunLv::Instance;
  platform::Store& store = engine().store();
  // Death skills run before the kill is counted, paid and cleared away, while the enemy's node and
  // icons are still in place.
  if (AttRunLv* run = AttRunLv::Instance) run->Skills().EnemyDieSkill(*this);
  DieSkill();
  store.AddInt("lvnum", 1);
  const User* hero = run.Hero();
  // Both parts are added, so a hero with gold 5 earns 25 from an enemy worth 20.
  store.AddInt("money", int64_t{hero ? hero->gold : 0} + gold);
  AttRun(0);
  // Once hidden, the enemy takes no more damage: GetInjury() returns zeros for a node that is not
  // shown.
  node()->SetShown(false);
  Buff::Clear(DeBuffRow());
  DelHalo();
  const std::string type = store.GetString("runlv_type");
  if (type == "4") {
    run.GameOver(2);
    return;
  }
  if (type == "3") {
    run.RefTop();
    run.InfiniteRun();
    return;
  }
  // Most kills advance no task: look first, parse a copy to change only when one does.
  const std::string key = std::to_string(enemyId);
  const core::StaticSave::View seen = core::StaticSave::Peek(store);
  if (seen && seen->contains("task") && (*seen)["task"].is_object() &&
      (*seen)["task"].contains(key)) {
    Json save = *seen;
    Json& task = save["task"][key];
    // The task counts kills at its own difficulty or higher: with diff 2, a run at 1 adds nothing.
    if (store.GetInt("runlv_diff") >= TableInt(task.value("diff", Json(0)))) {
      task["num"] = TableInt(task.value("num", Json(0))) + 1;
      core::StaticSave::Write(store, save);
    }
  }
  Node* boss_position = engine().Scene()->FindOrNull("Boss");
  if (isboss == 2) {
    if (boss_position) boss_position->SetShown(false);
    run.RefTop();
    run.GameOver(2);
  } else if (isboss == 3) {
    if (boss_position) boss_position->SetShown(false);
    // This boss does not end the run; the slots are shown again and then refilled.
    run.ShowSlots(true);
    run.ForAddEnemy();
    run.RefTop();
  } else if (!run.BossShown()) {
    // A slot enemy that dies while the boss holds the field leaves its slot for the refill
    // after the boss.
    run.Calculation(Slot(), isboss);
  } else {
    run.RefTop();
  }
}

// The icon's name is the skill id given in SaveSkillRun(), so a skill without an icon is not
// visited.
void Enemy::DieSkill() {
  Node* holder = node()->FindOrNull("Buffs");
  if (!holder || !AttRunLv::Instance) return;
  // Each skill the enemy shows acts on its death, in the order of its icons.
  for (const auto& icon : holder->Children()) {
    UnitContext death{*this};
    death.id = icon->Name();
    SkillHooks::Unit(Hook::kDeath, death);
  }
}

// Type 1 raises attack, anything else defence, for the living enemies in the four slots; the sums
// saturate.
void Enemy::AddAllEnemy(int type, int num) {
  AttRunLv* run = AttRunLv::Instance;
  if (!run) return;
  for (const char* s : {"Y1", "Y2", "Y3", "Y4"}) {
    Enemy* e = run->SlotEnemy(s);
    if (!e || !e->Alive()) continue;
    if (type == 1)
      e->add_att = StaticRun::Sat(static_cast<int64_t>(e->add_att) + num);
    else
      e->add_def = StaticRun::Sat(static_cast<int64_t>(e->add_def) + num);
    e->UserRef();
  }
}

void Enemy::DelHalo() {
  Halo::DelHalo(*this);
}

// Takes the enemy out of play without loot, gold or death skills. The new generation stops a
// pending death, and isoverdie blocks another.
void Enemy::Retire() {
  ++generation_;
  AttRun(0);
  DelHalo();
  Buff::Clear(DeBuffRow());
  isoverdie = 1;
  node()->SetShown(false);
}

// ---- Loot -----------------------------------------------------------------------------------

namespace {

// Tier choice from up to four id lists; the result points into `lists`.
const Json* Tier(const Json& lists, int x1, int x2, int x3) {
  if (!lists.is_array() || lists.empty()) return nullptr;
  // One draw is tested from the rarest list down. With 5000, 500 and 100, a draw of 80 takes the
  // fourth list, 300 the third, 4000 the second and 40000 the first; if only three lists exist, 80
  // takes the third.
  const int c = Draw(0, 100000);
  const size_t n = lists.size();
  if (x3 >= c && n >= 4) return &lists[3];
  if (x2 >= c && n > 2) return &lists[2];
  if (x1 >= c && n > 1) return &lists[1];
  return &lists[0];
}
// Deleted for temporaries, because the returned pointer would outlive the lists it points into.
const Json* Tier(const Json&& lists, int x1, int x2, int x3) = delete;

const Json* Member(const Json& obj, const std::string& key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it != obj.end() ? &*it : nullptr;
}
const Json* Member(const Json&& obj, const std::string& key) = delete;

}  // namespace

void Enemy::GetEquip() {
  platform::Store& store = engine().store();
  core::Tool* tool = core::Tool::Instance;
  AttRunLv* run = AttRunLv::Instance;
  if (!tool || !tool->levelJob || !tool->equipJob || !run) return;
  Json loot = core::StaticSave::Value(store, "over_equip", Json::array());
  auto add_material = [&](const std::string& id, int n) {
    for (Json& e : loot)
      if (TableInt(e.value("type", Json(0))) == 1 && TableId(e.value("id", Json())) == id) {
        e["num"] = TableInt(e.value("num", Json(0))) + n;
        return;
      }
    loot.push_back(Json{{"type", 1}, {"id", id}, {"num", n}});
  };
  const std::string type = store.GetString("runlv_type");
  const std::string diff = std::to_string(store.GetInt("runlv_diff"));
  if (type == "3") {
    add_material("301", 1);
    store.SetString("over_equip", loot.dump());
    return;
  }
  const int a = Draw(0, 100000);
  int x1 = 5000, x2 = 500, x3 = 100, b = DropChance();
  const Json* pool = nullptr;
  const Json* level = Member(*tool->levelJob, type);
  level = level ? Member(*level, store.GetString("runlv")) : nullptr;
  const Json* drops = level ? Member(*level, "equip") : nullptr;
  drops = drops ? Member(*drops, diff) : nullptr;
  if (isboss == 2 || isboss == 3) {
    x1 = 15000, x2 = 3000, x3 = 200;
    if (type == "2") {
      // The boss drops from the list it came from.
      const Json* over = level ? Member(*level, "enemy_over_boss") : nullptr;
      const Json* at = over ? Member(*over, run->over_boss_key) : nullptr;
      const Json* eq = at ? Member(*at, "equip") : nullptr;
      pool = eq ? Member(*eq, diff) : nullptr;
    } else {
      pool = drops ? Member(*drops, "boss") : nullptr;
    }
  } else {
    pool = drops ? Member(*drops, "enemy") : nullptr;
  }
  if (!pool) return;
  const int mf_now = store.GetInt32("mf");
  if (mf_now > 0) {
    for (int* x : {&x1, &x2, &x3}) *x = StaticRun::Sat(*x + int64_t{*x} * mf_now / 100);
  }
  if (loot.empty() && store.GetInt("lvnum") >= 49) b = 100000;
  const Json& equip = *tool->equipJob;
  if (b / 10 >= a) {
    const Json back_lists = pool->value("back", Json::array());
    const Json* list = Tier(back_lists, x1, x2, x3);
    if (list && list->is_array() && !list->empty()) {
      const std::string id = TableId((*list)[Draw(0, static_cast<int>(list->size()))]);
      int n = 1;
      const core::StaticSave::View save = core::StaticSave::Peek(store);
      if (TableInt(Json(id)) < 100 && save && save->contains("holy") &&
          (*save)["holy"].contains("104"))
        n = TableInt((*save)["holy"]["104"].value("lv", Json(0))) + 1;
      add_material(id, n);
      const Json* mats = Member(equip, "20000");
      const Json* mat = mats ? Member(*mats, id) : nullptr;
      std::string text = "+";
      text.append(mat ? mat->value("name", id) : id);
      GetAttText(text, 8, 0.12f);
    }
  }
  if (b >= Draw(0, 100000)) {
    const Json eq_lists = pool->value("eq", Json::array());
    const Json* list = Tier(eq_lists, x1, x2, x3);
    if (list && list->is_array() && !list->empty()) {
      const std::string id = TableId((*list)[Draw(0, static_cast<int>(list->size()))]);
      const Json* templates = Member(equip, "1");
      const Json* row = templates ? Member(*templates, id) : nullptr;
      if (row) {
        auto item =
            items::StaticEquip::AddEquip(TableInt(Json(id)), *row, 1, store.GetInt32("runlv_diff"),
                                         TableInt(Json(store.GetString("runlv"))), isboss);
        if (item) {
          const int qu = TableInt(item->value("qu", Json(1)));
          loot.push_back(Json{{"type", 2}, {"equip", *item}});
          std::string text = "+";
          text.append(row->value("name", id));
          GetAttText(text, qu + 7, 0.12f);
        }
      }
    }
  }
  store.SetString("over_equip", loot.dump());
}

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<Enemy>("Enemy");
}  // namespace

}  // namespace battle
