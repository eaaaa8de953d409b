#include "battle/User.h"

#include <algorithm>

#include "battle/AttRunLv.h"
#include "battle/Buff.h"
#include "battle/Enemy.h"
#include "battle/Halo.h"
#include "battle/SkillBook.h"
#include "battle/SkillHooks.h"
#include "battle/StaticRun.h"
#include "battle/TableValue.h"
#include "battle/UnitHooks.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "platform/Engine.h"
#include "platform/Registrations.h"
#include "platform/Widgets.h"

namespace battle {

using platform::Node;

namespace {

// The account talent of the save document that shortens the mercenary's wait for its return:
// three turns a level. It acts here until the talents' own system takes it over.
constexpr const char* kTalMercenaryReturn = "24";

// With no Tool the draw is min, so checks that draw from 1 then pass at any chance of 1 or more.
int Draw(int min, int max) {
  return core::Tool::Instance ? core::Tool::Instance->GetRandom(min, max) : min;
}

void SetText(Node* root, const std::string& path, const std::string& text) {
  if (!root) return;
  if (Node* n = root->FindOrNull(path))
    if (auto* label = n->Get<platform::Label>()) label->SetText(text);
}

// "num/max" in a buffer kept between calls (main thread): the hero's bar is written every turn.
const std::string& Ratio(long long num, long long max) {
  static std::string text;
  text.assign(std::to_string(num)).append("/").append(std::to_string(max));
  return text;
}

void SetFill(Node* root, const std::string& path, float fill) {
  if (!root) return;
  if (Node* n = root->FindOrNull(path))
    if (auto* image = n->Get<platform::Image>()) image->SetFill(fill);
}

}  // namespace

const platform::Fields& User::Declared() {
  static const platform::Fields fields = platform::Fields(Attribute::Declared())
                                             .Add("buffs", &User::buffs_, "Call/Buffs")
                                             .Add("portrait", &User::portrait_, "Call/Bg/Image")
                                             .Add("bar", &User::bar_, "TopAtt");
  return fields;
}

AuraModifiers User::Aura() const {
  return Halo::Current();
}

Node* User::BuffRow() const {
  return node() ? node()->FindOrNull(buffs_) : nullptr;
}

void User::SetPortrait(const std::string& sprite) {
  if (!node()) return;
  if (Node* n = node()->FindOrNull(portrait_))
    if (auto* image = n->Get<platform::Image>()) image->SetSprite(sprite);
}

std::optional<int> User::SkillBarLevel(int id) const {
  AttRunLv* run = AttRunLv::Instance;
  return IsHero() && run ? run->Skills().SkillBarLevel(id) : std::nullopt;
}

void User::InitializationGo(const Json& userjob) {
  Initialization(userjob, 1);
}

void User::CacheGo() {
  wtype = 1;
  call_type = 0;
  RestoreStats();
  StatGrant grant(*this, StatGrant::Moment::kResume);
  const Json talents = tal;
  for (const auto& [key, lv] : talents.items()) {
    if (key.find("fea") != std::string::npos) continue;
    LearnedSkill skill{key, TableInt(lv)};
    if (auto at = skill.id.find("halo"); at != std::string::npos) {
      skill.id.erase(at, 4);
      skill.aura = true;
    }
    UnitHooks::Learned(grant, skill);
  }
}

void User::CreateUser(const std::string& id, int catt, int cdef, int clife, const std::string& cimg,
                      const Json& talents) {
  add_skill = Json::object();
  if (node()) node()->SetName(id);
  att = catt;
  def = cdef;
  life = max_life = clife;
  user_num = 1;
  max_reduce = 75;
  for (int i = 1; i <= 4; ++i) MaxResistance(i) = 75;
  wtype = 1;
  call_type = 1;
  // Adds to what the field already holds, so a second CreateUser on the same unit would count the
  // talents twice; missing or non-numeric entries are skipped.
  auto add = [&](const char* key, float& field) {
    if (talents.is_object() && talents.contains(key) && talents[key].is_number())
      field += talents[key].get<float>();
  };
  add("dodge", dodge);
  add("reduce", reduce);
  add("resistance1", resistance1);
  add("resistance2", resistance2);
  add("resistance3", resistance3);
  add("resistance4", resistance4);
  add("five_life", five_life);
  user_ico = cimg;
  SetPortrait(cimg);
  RefUser();
}

// ---- Attacking ------------------------------------------------------------------------------

void User::Ordinary(Enemy& enemy) {
  OrdinaryRun(enemy);
  const int r = Draw(0, 101);
  AttRunLv* run = AttRunLv::Instance;
  if (combo >= r && (!run || run->RunOn())) OrdinaryRun(enemy);
}

void User::OrdinaryRun(Enemy& enemy) {
  // Attack is read once, so the main blow and its add-ons use the same value even if a blow
  // changes the unit's stats. Each add-on is a percentage of it: 250 attack at 30 gives 75.
  const int64_t A = GetMaxAttr(3);
  enemy.OrdinaryInjury(static_cast<int>(A), OrdinaryKind(enemy), this, 0);
  const float halo_fire = Halo::Instance ? Halo::Instance->user_ordinary_res2 : 0.0f;
  // The second number is the type handed to the enemy, and it does not follow the field's number:
  // ordinary_res4 goes out as 2, ordinary_res2 as 3 with the halo's share, ordinary_res3 as 4.
  const int add_ons[][2] = {
      {StaticRun::Sat(A * ordinary_res1 / 100), 1},
      {StaticRun::Sat(A * ordinary_res4 / 100), 2},
      {StaticRun::TruncSat((static_cast<double>(halo_fire) + ordinary_res2) * A / 100), 3},
      {StaticRun::Sat(A * ordinary_res3 / 100), 4},
  };
  for (const auto& [amount, type] : add_ons) {
    AttRunLv* run = AttRunLv::Instance;
    if (run && !run->RunOn()) return;
    if (amount > 0) enemy.OrdinaryInjury(amount, type, this, 0);
  }
}

void User::ActiveSkillRun(Enemy& enemy) {
  if (activeSkill.empty()) return;  // most units have none: spare the copy below
  // A copy: a skill that fires may learn or drop entries of the list.
  const Json skills = activeSkill;
  for (const auto& [id, rec] : skills.items()) {
    AttRunLv* run = AttRunLv::Instance;
    if (run && !run->RunOn()) return;
    const int r = Draw(1, 101);
    if (TableInt(rec.value("rand", Json(0))) < r) continue;
    if (TableInt(rec.value("type", Json(0))) == 1) {
      const SkillDef* row = SkillBook::Current().Find(id);
      if (!row) continue;
      if (row->type == 3 && !row->anim.empty() && run) run->PlayAnim(row->anim, enemy.node());
      if (run)
        run->Skills().SkillClickRun(TableInt(Json(id)), TableInt(rec.value("lv", Json(1))), *this,
                                    &enemy);
      continue;
    }
    if (rec.contains("anim") && run && node())
      run->PlayAnim(rec["anim"].is_string() ? rec["anim"].get<std::string>() : "",
                    node()->FindOrNull(textPositon.empty() ? "User" : textPositon));
    UnitContext fired{*this, &enemy, id, &rec};
    SkillHooks::Unit(Hook::kOnAttack, fired);
    if (fired.kept) return;
  }
}

void User::PassiveSkillRun(Enemy& enemy) {
  if (passiveSkill.empty()) return;  // most units have none: spare the copy below
  // A copy: a skill that fires may learn or drop entries of the list.
  const Json skills = passiveSkill;
  for (const auto& [id, rec] : skills.items()) {
    const int r = Draw(1, 101);
    if (TableInt(rec.value("rand", Json(0))) < r) continue;
    AttRunLv* run = AttRunLv::Instance;
    if (run && SkillBook::Current().Find(id))
      run->Skills().SkillClickRun(TableInt(Json(id)), TableInt(rec.value("lv", Json(1))), *this,
                                  &enemy);
  }
}

// ---- Being hit ------------------------------------------------------------------------------

int User::OrdinaryInjury(int att_num, int type, Enemy& enemy) {
  const int r = Draw(1, 101);
  // Takes a tenth of current life, 15 from 150; the guard keeps it at 1 where the division would
  // give 0. Its draw is separate from the critical one, so both can hit.
  if (enemy.overwhelming >= static_cast<float>(r)) LifeDel(life < 20 ? 1 : life / 10, "碾压-");
  const int s = Draw(1, 101);
  const int crit = enemy.fatal_att >= static_cast<float>(s) ? 2 : 1;
  return GetInjury(att_num, type, crit, &enemy);
}

int User::GetInjury(int att_num, int type, int is_fatal, Enemy* enemy) {
  AttRunLv* run = AttRunLv::Instance;
  // After the end nothing more happens to the player's side.
  if (run && !run->RunOn()) return 0;
  if (!IsHero() && !Active()) return 0;
  const int d = Injury(att_num, type, is_fatal, enemy, nullptr);
  if (IsHero() && life <= 0) DieRevive();
  if (IsHero())
    HeroRef();
  else
    RefUser();
  if (life <= 0) {
    UnitContext death{*this, enemy};
    SkillHooks::Unit(Hook::kDeath, death);
    if (death.kept) return d;
    if (IsHero()) {
      if (run) {
        run->ShowSlots(false);
        run->GameOver(1);
      }
      return d;
    }
    if (user_num > 1) {
      // A stack pays a death with one copy and stands again.
      user_num -= 1;
      life = GetMaxAttr(1);
    } else if (!IsMercenary()) {
      DieTalHalo();
      StartRoutine(UserDie());
    } else if (mer_die_num <= 0) {
      MerDieTime(1);
    }
    RefUser();
    return d;
  }
  if (enemy) PassiveSkillRun(*enemy);
  return d;
}

void User::DieRevive() {
  platform::Store& store = engine().store();
  AttRunLv* run = AttRunLv::Instance;
  Node* anchor = node() ? node()->FindOrNull("User") : nullptr;
  // A stored revive is spent first and restores full life; the kRevive hook is asked only when
  // none is left. If life is still not above 0 afterwards, GetInjury goes on to the death.
  if (store.GetInt("revive") > 0) {
    store.SetInt("revive", store.GetInt("revive") - 1);
    life = GetMaxAttr(1);
    if (run) run->PlayAnim("Anim/Buff/18", anchor);
  } else {
    UnitContext fall{*this};
    SkillHooks::Unit(Hook::kRevive, fall);
  }
}

void User::MerDieTime(int mertype) {
  Node* die = node() ? node()->FindOrNull("Die") : nullptr;
  const core::StaticSave::View save = core::StaticSave::Peek(engine().store());
  if (mertype == 1) {
    int return_lv = 0;
    if (save && save->contains("tal") && (*save)["tal"].contains(kTalMercenaryReturn))
      return_lv = TableInt((*save)["tal"][kTalMercenaryReturn]);
    mer_die_num = 50 - 3 * return_lv;
    if (die) die->SetShown(true);
    Buff::Clear(BuffRow());
    if (Node* skills = node()->FindOrNull("Call/Skills"))
      for (const auto& child : skills->Children()) child->Destroy();
    DieTalHalo();
  } else {
    mer_die_num -= 1;
  }
  if (mer_die_num > 0) {
    static std::string countdown;  // rewritten every turn the companion is down: kept
    countdown.assign("离复活还需").append(std::to_string(mer_die_num)).append("回合");
    SetText(die, "Text", countdown);
    return;
  }
  mer_die_num = 0;
  // A copy: building the mercenary may look at the save again.
  if (AttRunLv* run = AttRunLv::Instance; run && save) run->CreateMerRun(*this, Json(*save), 1);
  if (die) die->SetShown(false);
}

void User::MerResume(int turns) {
  life = 0;
  MerDieTime(1);
  if (mer_die_num <= 0) return;
  mer_die_num = std::clamp(turns, 1, mer_die_num);
  SetText(node()->FindOrNull("Die"), "Text", "离复活还需" + std::to_string(mer_die_num) + "回合");
}

void User::DieTalHalo() {
  Halo::DieTalHalo(*this);
}

platform::Routine User::UserDie() {
  co_await platform::Wait{0.5};
  if (node()) node()->Destroy();
}

// ---- Turn counters --------------------------------------------------------------------------

void User::FiveRun() {
  if (!Active()) return;
  // Counts calls made while the unit is active and acts on the fifth, then starts over; a unit
  // that is down keeps its count.
  five_time += 1;
  if (five_time < 5) return;
  five_time = 0;
  if (IsHero() && five_neng > 0) SkillConsume(five_neng, 2);
  const double x = (Halo::Instance ? Halo::Instance->user_five_life : 0.0f) + five_life;
  if (x > 0) {
    // Halo and own percentages add up: 3 + 2 on 800 life heals 40. With 1 on 80 the 0.8 truncates
    // to 0 and Treatment is skipped.
    const int heal = StaticRun::TruncSat(x * GetMaxAttr(1) / 100);
    if (heal > 0) Treatment(heal);
    if (IsHero())
      HeroRef();
    else
      RefUser();
  }
}

void User::SpeCk(int num) {
  platform::Store& store = engine().store();
  // The sum is 64-bit so that a large num cannot overflow before the clamp: 4 plus 3 gives 5, and
  // 1 minus 2 gives 0.
  const int v =
      static_cast<int>(std::clamp<int64_t>(int64_t{store.GetInt32("spe_num2")} + num, 0, 5));
  store.SetInt("spe_num2", v);
  SetText(node(), bar_ + "/Ts2", std::to_string(v));
}

// ---- Display --------------------------------------------------------------------------------

void User::ShowHeroBar() {
  Node* bar = node() ? node()->FindOrNull(bar_) : nullptr;
  if (!bar) return;
  const platform::Store& store = engine().store();
  const int max_life_now = GetMaxAttr(1), max_neng_now = GetMaxAttr(2);
  SetText(bar, "Att/Num", std::to_string(GetMaxAttr(3)));
  SetText(bar, "Def/Num", std::to_string(GetMaxAttr(4)));
  SetText(bar, "Life/Num", Ratio(std::max(life, 0), max_life_now));
  SetFill(bar, "Life/Fill", Fill(life, max_life_now));
  SetText(bar, "Neng/Num", Ratio(neng, max_neng_now));
  SetFill(bar, "Neng/Fill", Fill(neng, max_neng_now));
  SetText(bar, "M1/Num", Ratio(store.GetInt("m1"), store.GetInt("m_max1")));
  SetText(bar, "M2/Num", Ratio(store.GetInt("m2"), store.GetInt("m_max2")));
}

void User::RefUser() {
  if (IsHero()) {
    ShowHeroBar();
    return;
  }
  Node* n = node();
  if (!n) return;
  SetText(n, "Call/Name", user_name);
  SetText(n, "Call/Att/Num", std::to_string(GetMaxAttr(3)));
  SetText(n, "Call/Def/Num", std::to_string(GetMaxAttr(4)));
  // GetInjury redraws before it settles a death, so life can be below 0 here and is shown as 0.
  SetText(n, "Call/Xue/Num", std::to_string(std::max(life, 0)));
  SetFill(n, "Call/Xue/Xue2", Fill(life, GetMaxAttr(1)));
  std::string count;
  if (user_num > 1) count = std::string("X").append(std::to_string(user_num));
  SetText(n, "Call/Count", count);
}

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<User>("User");
}  // namespace

}  // namespace battle
