#include "battle/AttRunLv.h"

#include <algorithm>
#include <array>
#include <climits>
#include <ctime>
#include <iterator>

#include "battle/BtnUp.h"
#include "battle/Buff.h"
#include "battle/Enemy.h"
#include "battle/Guide.h"
#include "battle/Halo.h"
#include "battle/Medicament.h"
#include "battle/SkillHooks.h"
#include "battle/StaticEvent.h"
#include "battle/StaticRun.h"
#include "battle/StaticSlots.h"
#include "battle/TableValue.h"
#include "battle/UnitHooks.h"
#include "battle/User.h"
#include "battle/UserBtn.h"
#include "core/SaveCaps.h"
#include "core/SaveRepair.h"
#include "core/StaticGrowth.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/NodePool.h"
#include "platform/Registrations.h"
#include "platform/Widgets.h"

namespace battle {

using platform::Node;

AttRunLv* AttRunLv::Instance = nullptr;
// Filled in by the application's start-up wiring; while it is null, Skills() uses the plain base
// class.
RunSkills::Factory RunSkills::factory = nullptr;

namespace {

const char* const kSlots[] = {"Y1", "Y2", "Y3", "Y4"};

// Account talents and learned skills of the save document that a run's start reads; they act
// here until the talents' own system takes them over.
constexpr const char* kTalRevive = "17";         // one revive per run
constexpr const char* kTalMoreRunSkills = "5";   // its level in more run-skill slots
constexpr const char* kTalSummonCharges = "13";  // its level in more summon charges
constexpr const char* kSkillNecromancy = "71";   // the necromancy counter is shown

// A missing key or a value of another type gives 0, so a number stored as text also reads as 0.
double ToReal(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_number() ? it->get<double>() : 0.0;
}

// A missing root, node or label is skipped silently, so a scene may leave out a display without
// breaking the run.
void SetText(Node* root, const std::string& path, const std::string& text) {
  if (!root) return;
  if (Node* n = root->FindOrNull(path))
    if (auto* label = n->Get<platform::Label>()) label->SetText(text);
}

}  // namespace

// The next scene's object may have taken over Instance before this one is destroyed, so it is
// cleared only while it still points here.
AttRunLv::~AttRunLv() {
  if (Instance == this) Instance = nullptr;
}

const platform::Fields& AttRunLv::Declared() {
  static const platform::Fields fields =
      platform::Fields().Add("loadImage", &AttRunLv::load_image_, "Automatic/Load");
  return fields;
}

// Nothing of the run is built here: the tables may still be loading, so the start is left to
// Update.
void AttRunLv::Start() {
  Instance = this;
  SetUpdating(true);
  if (UserBtn::dev_buttons) engine().Instantiate("Run/DevBtns", engine().Scene());
}

// StartRun and its helpers dereference these pointers without checking, so they may run only after
// this has returned true.
bool AttRunLv::TablesReady() const {
  const core::Tool* tool = core::Tool::Instance;
  // Building the hero reads the equipment table too (artifacts, worn items).
  return tool && tool->levelJob && tool->enemyJob && tool->userJob && tool->equipJob;
}

// Two flags must agree: the member says that this object has started, the stored one that the run
// is still going. A run that has ended leaves the member at 1 and the stored flag at 0.
bool AttRunLv::RunOn() const {
  return isrun == 1 && node() && engine().store().GetInt("isrun") == 1;
}

// The type and the level are stored as text, so the string is wrapped in Json for TableInt to
// convert; the difficulty below is stored as a number.
int AttRunLv::RunType() const {
  return TableInt(Json(engine().store().GetString("runlv_type")));
}
int AttRunLv::RunLv() const {
  return TableInt(Json(engine().store().GetString("runlv")));
}
int AttRunLv::Diff() const {
  return engine().store().GetInt32("runlv_diff");
}
int AttRunLv::MaxNum() const {
  return TableInt(attrunlv.value("max_num", Json(0)));
}

void AttRunLv::Update(float dt) {
  runtime += dt;
  if (isrun != 1) {
    if (TablesReady()) StartRun();
  } else {
    AutomaticStep(dt);
  }
  // The slots change by taps, turns of automatic play and deaths (which keep them themselves):
  // a frame without any of these writes nothing.
  if (engine().TapCount() != slots_taps_ || slots_turn_) SaveSlots();
}

void AttRunLv::AutomaticStep(float dt) {
  platform::Store& store = engine().store();
  const float before = load_fill_;
  if (store.GetInt("automatic") != 1 || !RunOn()) {
    load_fill_ = 0;  // switched off, by the player, the end of the run or a failed turn
  } else {
    load_fill_ += dt * 1.5f;
    if (load_fill_ >= 1) {
      if (!EnemyAutomatic()) StopAutomatic("场上没有可攻击的敌人，请处理奖励格");
      slots_turn_ = true;
      load_fill_ = 0;
    }
  }
  if (load_fill_ == before) return;
  if (Node* n = engine().Scene()->FindOrNull(load_image_))
    if (auto* image = n->Get<platform::Image>()) image->SetFill(load_fill_);
}

void AttRunLv::SaveSlots() {
  slots_taps_ = engine().TapCount();
  slots_turn_ = false;
  if (RunOn()) StaticSlots::Save(*this);
}

void AttRunLv::StartRun() {
  platform::Store& store = engine().store();
  core::Tool& tool = *core::Tool::Instance;
  isrun = 1;
  // A choice that names no record is repaired here too; anything worse goes to the first scene,
  // which keeps the document aside. Never fight with nothing.
  std::optional<Json> save =
      core::SaveRepair::Detect(store) ? std::nullopt : core::StaticSave::Read(store);
  if (!save || !core::SaveRepair::Usable(*save)) {
    platform::LogError("battle start without a playable save");
    SetUpdating(false);  // no second start while the first scene loads
    store.SetInt("isrun", 0);
    engine().LoadScene("HomeLogin");
    return;
  }
  Json& systemUser = *save;
  const std::string h = core::StaticSave::ChosenKey(systemUser, core::StaticSave::Unit::kHero);
  const Json user = systemUser["user"].value(h, Json::object());
  store.SetInt("automatic", 0);
  for (const std::string& s : tool.skill_ico) icos.push_back(s);

  const bool resumed = store.GetInt("isrun") == 1;
  // Old saves have no kept slots: their resume refills the slots and revives the mercenary late.
  const std::optional<Json> kept = resumed ? StaticSlots::Load(store) : std::nullopt;
  if (resumed) {
    // A teleport's refills go on after a resume.
    special = store.GetInt32("special_kind");
    CacheUser(user, systemUser);
  } else {
    store.DeleteKey(StaticSlots::kStoreKey);
    store.SetString("start_time",
                    std::to_string(static_cast<int64_t>(engine().clock().UtcSeconds())));
    store.SetString("skill", "");
    store.SetInt("special", 0);
    store.SetInt("special_kind", 0);
    store.SetInt("isrun", 1);
    store.SetInt("lvnum", 0);
    store.SetInt("next_boss", 10);
    store.SetInt("money", 0);
    const Json& tal = systemUser.contains("tal") ? systemUser["tal"] : Json::object();
    store.SetInt("revive", tal.is_object() && tal.contains(kTalRevive) ? 1 : 0);
    int64_t max_skill = TableInt(systemUser.value("max_skill", Json(6)));
    if (tal.is_object() && tal.contains(kTalMoreRunSkills))
      max_skill += TableInt(tal[kTalMoreRunSkills]);
    store.SetInt("max_skill", core::kRunSkillCap.Clamp(max_skill));
    store.SetString("buffs", "{}");
    store.SetString("activeSkill", "{}");
    store.SetString("passiveSkill", "{}");
    store.SetString("over_equip", "[]");
    store.SetInt("infinite1", 0);
    store.SetInt("infinite2", 0);
    // A resumed dungeon keeps the mid-bosses already beaten behind it.
    if (store.GetString("runlv_type") == "2") store.SetInt("thisboss", 50);
    CreateUser(user, systemUser);
  }
  User* mer = CreateMercenary(systemUser, resumed && !kept ? 2 : 1);
  if (mer && kept) StaticSlots::RestoreMercenary(*mer, *kept);

  if (Diff() == 3) {
    if (Halo* halo = Halo::Instance) {
      const ModifierSource nightmare{ModifierSource::Kind::kDifficulty, 0, 3};
      for (Halo::Stat res : {Halo::kUserResistance1, Halo::kUserResistance2, Halo::kUserResistance3,
                             Halo::kUserResistance4})
        halo->AddModifier(nightmare, res, -30);
      halo->AddModifier(nightmare, Halo::kUserVulnerability, 10);
    }
    if (Node* n = engine().Scene()->FindOrNull("Top/Lv")) n->SetShown(true);
    if (hreo) hreo->HeroRef();
  }

  const std::string type = store.GetString("runlv_type");
  const std::string runlv = store.GetString("runlv");
  const Json& levels = *tool.levelJob;
  auto section = [&](const char* key) -> const Json& {
    static const Json empty = Json::object();
    auto it = levels.find(key);
    return it != levels.end() ? *it : empty;
  };
  if (type == "1" || type == "2") {
    const Json& sec = section(type.c_str());
    if (!sec.contains(runlv)) {
      platform::LogError("no level " + type + "/" + runlv);
      return;
    }
    attrunlv = sec[runlv];
    if (type == "1" && Diff() > 1) attrunlv["max_num"] = StaticRun::KillTarget(MaxNum(), Diff());
    enemys = attrunlv.value("enemy", Json::array());
    enemys2 = attrunlv.value("enemy2", Json::array());
    boss = attrunlv.value("enemy_boss", Json::array());
    if (kept) {
      StaticSlots::Restore(*this, *kept, true);
    } else {
      ForAddEnemy();
    }
    RefTop();
  } else if (type == "3") {
    boss = section("3");
    ShowSlots(false);
    InfiniteBoss();
    if (kept) StaticSlots::Restore(*this, *kept, false);
    RefTop();
  } else if (type == "4") {
    ShowSlots(false);
    int level = 1;
    if (systemUser.contains("resource") && systemUser["resource"].contains(runlv))
      level = TableInt(systemUser["resource"][runlv], 1);
    ResourceRun(level);
    if (kept) StaticSlots::Restore(*this, *kept, false);
    RefTop();
  }
}

// ---- The player's side ----------------------------------------------------------------------

User* AttRunLv::Hero() const {
  if (hreo) return hreo;
  Node* n = engine().Scene() ? engine().Scene()->FindOrNull("Bottom") : nullptr;
  return n ? n->Get<User>() : nullptr;
}

platform::ChildList<User> AttRunLv::Companions() const {
  return platform::ChildList<User>(engine().Scene()->FindOrNull("Users"));
}

// The first active companion stands in for the hero, who is returned only when none qualifies.
// With att_type 1, which the enemies' turn uses, companions of call_type 3 are passed over, so
// they do not shield the hero.
User* AttRunLv::GetUser(int att_type) const {
  // Nothing runs while searching, so the children are read in place.
  if (Node* holder = engine().Scene()->FindOrNull("Users"))
    for (const auto& child : holder->Children()) {
      User* u = child->Dying() ? nullptr : child->Get<User>();
      if (!u || !u->Active()) continue;
      if (att_type == 1 && u->call_type == 3) continue;
      return u;
    }
  return Hero();
}

void AttRunLv::MercenaryTurn() {
  for (User* u : Companions())
    if (u->IsMercenary() && u->mer_die_num > 0) u->MerDieTime(2);
}

Node* AttRunLv::SkillBar() const {
  return engine().Scene()->FindOrNull("Bottom/SkillBtn/Skills");
}

// Built on first use and kept for the life of this object, so skills added at the start are still
// there for later turns.
RunSkills& AttRunLv::Skills() {
  if (!skills_)
    skills_ = RunSkills::factory ? RunSkills::factory(*this) : std::make_unique<RunSkills>();
  return *skills_;
}

void AttRunLv::UserRef() {
  if (User* hero = Hero()) hero->HeroRef();
}

void AttRunLv::CreateUser(const Json& user, const Json& systemUser) {
  platform::Store& store = engine().store();
  const Json& tables = *core::Tool::Instance->userJob;
  const std::string h = core::StaticSave::ChosenKey(systemUser, core::StaticSave::Unit::kHero);
  hreo = Hero();
  if (!hreo || !tables["user"].contains(h)) {
    platform::LogError("no hero " + h);
    return;
  }
  const Json& row = tables["user"][h];
  hreo->SetPortrait("Img/Bg/User/" + h);
  const int lv = core::kUnitLevelCap.Clamp(TableInt(user.value("lv", Json(1)), 1));
  Json record = row;
  for (const char* stat : {"att", "def", "life", "neng"})
    record[stat] = core::StaticGrowth::Built(row, stat, lv, TableInt(user.value(stat, Json(0))));
  hreo->call_type = 0;
  hreo->InitializationGo(record);

  if (h == "4") {
    spe = 0;
    store.SetInt("spe_num", store.GetString("runlv_type") == "3" ? 8 : 1);
    if (Node* n = hreo->node()->FindOrNull("TopAtt/Ts")) n->SetShown(true);
    SetText(hreo->node(), "TopAtt/Ts", std::to_string(store.GetInt("spe_num")));
  }
  if (user.contains("sk") && user["sk"].contains(kSkillNecromancy)) {
    store.SetInt("spe_num2", 0);
    if (Node* n = hreo->node()->FindOrNull("TopAtt/Ts2")) n->SetShown(true);
    SetText(hreo->node(), "TopAtt/Ts2", "0");
  }
  SaveHoly(systemUser);
  UnitHooks::GrantAccount(*hreo, systemUser, user.value("fea", Json::array()),
                          StatGrant::Moment::kBuild);
  SaveSkill(*hreo, user.value("sk", Json::object()));
  const Json sk = systemUser.value("sk", Json::object());
  const Json def_sk = systemUser.value("def_sk", Json::object());
  for (const auto& [slot, id] : def_sk.items()) {
    const std::string key = TableId(id);
    Json one = Json::object();
    one[key] = sk.value(key, Json(1));
    SaveSkill(*hreo, one);
  }
  int m = 2;
  const Json tal = systemUser.value("tal", Json::object());
  if (tal.is_object() && tal.contains(kTalSummonCharges)) m += TableInt(tal[kTalSummonCharges]);
  for (const char* key : {"m1", "m2", "m_max1", "m_max2"}) store.SetInt(key, m);
  hreo->life = hreo->GetMaxAttr(1);
  hreo->neng = hreo->GetMaxAttr(2);
  UserRef();
}

// Adds the account-wide bonuses to the hero: artifacts, vip level and achievements. It adds to
// what is there, so a second call on the same hero would count them twice.
void AttRunLv::SaveHoly(const Json& systemUser) {
  User* hero = Hero();
  if (!hero) return;
  const Json& equip = *core::Tool::Instance->equipJob;
  const Json holy = systemUser.value("holy", Json::object());
  const Json artifacts = equip.value("3000", Json::object());
  for (const auto& [id, rec] : holy.items()) {
    const int lv = TableInt(rec.value("lv", Json(0)));
    // Level 0 gives no bonus, and an id that the table does not know is skipped.
    if (lv <= 0 || !artifacts.contains(id)) continue;
    const Json spe_codes = artifacts[id].value("spe", Json::object());
    for (const auto& [code, value] : spe_codes.items()) {
      const int c = TableInt(Json(code));
      // Codes from 1000 up are not plain attributes and are left out here. The value is per level:
      // 1.5 at level 4 adds 6.
      if (c < 1000 && value.is_number()) hero->AddAttr(c, value.get<float>() * lv);
    }
  }
  const int vip = TableInt(systemUser.value("vip", Json(0)));
  // Levels 1, 2 and 3 give 10, 25 and 50, and a higher level still gives 50. The same bonus goes
  // to both attributes below.
  const int bonus = vip == 1 ? 10 : vip == 2 ? 25 : vip >= 3 ? 50 : 0;
  if (bonus > 0) {
    hero->AddAttr(18, static_cast<float>(bonus));
    hero->AddAttr(20, static_cast<float>(bonus));
  }
  const Json achievements = core::Tool::Instance->levelJob->value("4", Json::object());
  const Json achieved = systemUser.value("achieve", Json::object());
  // Being listed is enough for the bonus; the value stored beside the key is not read.
  for (const auto& [k, v] : achieved.items()) {
    if (!achievements.contains(k)) continue;
    const Json lv = achievements[k].value("lv", Json::object());
    hero->AddAttr(TableInt(lv.value("type", Json(0))), static_cast<float>(ToReal(lv, "num")));
  }
}

void AttRunLv::CacheUser(const Json& user, const Json& systemUser) {
  platform::Store& store = engine().store();
  const std::string h = core::StaticSave::ChosenKey(systemUser, core::StaticSave::Unit::kHero);
  hreo = Hero();
  if (!hreo) return;
  hreo->SetPortrait("Img/Bg/User/" + h);
  hreo->CacheGo();
  UnitHooks::GrantAccount(*hreo, systemUser, user.value("fea", Json::array()),
                          StatGrant::Moment::kResume);
  Skills().CacheSkill(*hreo);
  Buff::CacheBuffs(hreo->BuffRow(), hreo);
  // The stored shield came back with the other stats: show it, add nothing.
  hreo->ShieldHandle(0, 2);
  if (h == "4") {
    spe = 0;
    if (Node* n = hreo->node()->FindOrNull("TopAtt/Ts")) n->SetShown(true);
    SetText(hreo->node(), "TopAtt/Ts", std::to_string(store.GetInt("spe_num")));
  }
  UserRef();
}

User* AttRunLv::CreateMercenary(const Json& systemUser, int cutype) {
  Node* holder = engine().Scene()->FindOrNull("Users");
  if (!holder) return nullptr;
  Node* n = engine().Instantiate("Run/User", holder);
  if (!n) return nullptr;
  n->SetName("Mer");
  User* use = n->Get<User>();
  if (use) CreateMerRun(*use, systemUser, cutype);
  return use;
}

void AttRunLv::CreateMerRun(User& use, const Json& systemUser, int cutype) {
  const Json& tables = *core::Tool::Instance->userJob;
  const std::string id =
      core::StaticSave::ChosenKey(systemUser, core::StaticSave::Unit::kMercenary);
  if (!tables["mercenary"].contains(id) || !systemUser["mer"].contains(id)) {
    platform::LogError("no mercenary " + id);
    return;
  }
  const Json& row = tables["mercenary"][id];
  Json M = systemUser["mer"][id];
  const int lv = core::kUnitLevelCap.Clamp(TableInt(M.value("lv", Json(1)), 1));
  for (const char* stat : {"att", "def", "life"})
    M[stat] = StaticRun::TruncSat(core::StaticGrowth::StatAt(row, stat, lv));
  use.call_type = TableInt(systemUser.value("mer_loc", Json(2)), 2);
  use.mer_die_num = 0;
  use.InitializationGo(M);
  use.user_num = 1;
  UnitHooks::GrantAccount(use, systemUser, M.value("fea", Json::array()),
                          StatGrant::Moment::kBuild);
  SaveSkill(use, M.value("sk", Json::object()));
  use.life = use.GetMaxAttr(1);
  use.user_ico = "Img/Bg/Mercenary/" + id + "_1";
  use.user_name = row.value("name", std::string());
  use.SetPortrait(use.user_ico);
  if (cutype == 2) use.MerResume(INT_MAX);
  use.RefUser();
}

// The keys are skill ids as text and the values are levels, with 1 for a level that cannot be
// read. Anything but an object is ignored.
void AttRunLv::SaveSkill(User& user, const Json& skills) {
  if (!skills.is_object()) return;
  for (const auto& [id, lv] : skills.items())
    Skills().AddSkill(user, TableInt(Json(id)), TableInt(lv, 1));
}

int AttRunLv::AddExp(Json& systemUser, int64_t exp, const std::string& user_id, int exptype) {
  // The shared rule already stops at level 50.
  return core::Tool::Instance ? core::Tool::Instance->AddExp(systemUser, exp, user_id, exptype) : 0;
}

// ---- Automatic play -------------------------------------------------------------------------

bool AttRunLv::EnemyAutomatic() {
  Enemy* target = nullptr;
  if (BossShown()) {
    Enemy* e = BossEnemy();
    if (e && e->node()->Shown()) target = e;
  } else if (Enemy* engaged = EngagedEnemy()) {
    // Every engaged enemy answers each turn: a new one pulled in while the first still
    // stands would double what the hero takes.
    target = engaged;
  } else {
    // A living enemy first; one that is only dying still keeps automatic play going (the turn
    // then passes without a hit) instead of switching it off.
    for (const char* s : kSlots) {
      Enemy* e = SlotEnemy(s);
      if (!e || !e->node()->Shown()) continue;
      if (!target) target = e;
      if (e->Alive()) {
        target = e;
        break;
      }
    }
  }
  if (!target) return false;
  EnemyAutomaticRun(*target);
  return true;
}

Enemy* AttRunLv::EngagedEnemy() const {
  for (const char* s : kSlots)
    if (Enemy* e = SlotEnemy(s); e && e->node()->Shown() && e->isAtt && e->Alive()) return e;
  return nullptr;
}

void AttRunLv::StopAutomatic(const std::string& why) {
  core::Tool* tool = core::Tool::Instance;
  if (!tool || engine().store().GetInt("automatic") != 1) return;
  tool->CloseAutomatic();
  tool->NoText("自动战斗已停止：" + why);
}

void AttRunLv::AutomaticPotions(bool casts) {
  const User* hero = Hero();
  if (!hero) return;
  // Below these shares of the bar a potion is worth more than the turn's blow.
  constexpr int64_t kLifeShare = 40, kEnergyShare = 20;
  platform::Store& store = engine().store();
  if (int64_t{hero->life} * 100 < int64_t{hero->GetMaxAttr(1)} * kLifeShare)
    Medicament::Drink(store, true);
  // Energy serves only the skills automatic play may cast.
  if (casts && int64_t{hero->neng} * 100 < int64_t{hero->GetMaxAttr(2)} * kEnergyShare)
    Medicament::Drink(store, false);
}

void AttRunLv::EnemyAutomaticRun(Enemy& enemy) {
  static const Json none = Json::object();
  const core::StaticSave::View skillauto = core::StaticSave::Peek(engine().store(), "skillauto");
  AutomaticPotions(skillauto && skillauto->is_object() && !skillauto->empty());
  int armed = 0;
  // An untargeted skill is the whole turn: the enemies do not answer it.
  if (Skills().AutoSkill(skillauto ? *skillauto : none, armed)) return;
  if (armed > 0) attSkillid = armed;
  enemy.ClickRun();
}

// ---- Slots ----------------------------------------------------------------------------------

Enemy* AttRunLv::SlotEnemy(const std::string& trname) const {
  Node* n = engine().Scene()->FindOrNull(trname + "/Enemy");
  return n ? n->Get<Enemy>() : nullptr;
}

Enemy* AttRunLv::BossEnemy() const {
  Node* n = engine().Scene()->FindOrNull("Boss/Enemy");
  return n ? n->Get<Enemy>() : nullptr;
}

bool AttRunLv::BossShown() const {
  Node* n = engine().Scene()->FindOrNull("Boss");
  return n && n->Shown();
}

void AttRunLv::ShowSlots(bool shown) {
  for (const char* s : kSlots)
    if (Node* n = engine().Scene()->FindOrNull(s)) n->SetShown(shown);
}

void AttRunLv::ForAddEnemy() {
  for (const char* s : kSlots) AddSlotEnemy(s);
}

void AttRunLv::AddSlotEnemy(const std::string& trname) {
  if (Json e = GetEnemy(enemys); !e.empty()) AddEnemy(e, trname, 0);
}

Json AttRunLv::GetEnemy(const Json& pool) {
  if (!pool.is_array() || pool.empty()) return Json::object();
  // The pool size is passed as the upper bound, so GetRandom has to exclude it for the index to
  // stay valid.
  const int i = core::Tool::Instance->GetRandom(0, static_cast<int>(pool.size()));
  const std::string id = TableId(pool[i]);
  const Json& table = (*core::Tool::Instance->enemyJob)["enemy"];
  if (!table.contains(id)) {
    platform::LogError("no enemy " + id);
    return Json::object();
  }
  Json rec = table[id];
  // The id is only the key in the table, so it is added to the copy for those who get the record
  // alone.
  rec["id"] = id;
  return rec;
}

void AttRunLv::PlaceEnemy(const Json& rec, const std::string& trname, int isboss) {
  Node* slot = engine().Scene()->FindOrNull(trname);
  Enemy* e = SlotEnemy(trname);
  if (!slot || !e) return;
  if (e->Alive() && e->node()->Shown()) e->Retire();
  e->node()->SetShown(true);
  if (Node* btn = slot->FindOrNull("Btn")) btn->SetShown(false);
  e->InitializationGo(rec, isboss);
}

void AttRunLv::AddEnemy(const Json& enemy, const std::string& trname, int isboss) {
  const platform::Store& store = engine().store();
  const StaticRun::Stats s = StaticRun::EnemyScale(
      TableInt(enemy.value("life", Json(0))), TableInt(enemy.value("att", Json(0))),
      TableInt(enemy.value("def", Json(0))), store.GetInt32("lvnum"),
      store.GetString("runlv_type") == "2", RunLv(), Diff(), isboss == 1);
  Json rec = Json::object();
  rec["life"] = s.life;
  rec["att"] = s.att;
  rec["def"] = s.def;
  // A treasure enemy pays a multiple of its level's gold and drops more often.
  const Json treasure = enemy.value("treasure", Json::object());
  rec["gold"] = s.gold * std::max(1, TableInt(treasure.value("gold", Json(1))));
  if (treasure.contains("drop")) rec["drop"] = treasure["drop"];
  for (const char* key : {"ico", "skill", "name", "id"})
    if (enemy.contains(key)) rec[key] = enemy[key];
  PlaceEnemy(rec, trname, isboss);
}

void AttRunLv::Calculation(Node* tr, int type) {
  if (!RunOn() || !tr) return;
  platform::Store& store = engine().store();
  core::Tool& tool = *core::Tool::Instance;
  RefTop();
  const bool automatic = store.GetInt("automatic") == 1;
  const bool skip_choices = automatic && store.GetInt("automatic1") == 1;
  const std::string slot = tr->Name();
  if (type == 1 && !skip_choices) {
    RefBtnUp(slot, 1);
    return;
  }
  sjnum += 1;
  if (skip_choices) sjnum = 0;
  const int t = tool.GetRandom(6, 10);
  if (sjnum >= t) {
    sjnum = 0;
    RefBtnUp(slot, 0);
    return;
  }
  const int lvnum = store.GetInt32("lvnum");
  if (lvnum < MaxNum()) {
    const int thisboss = store.GetInt32("thisboss");
    const Json over = attrunlv.value("enemy_over_boss", Json());
    if (store.GetString("runlv_type") == "2" && lvnum >= thisboss && over.is_object() &&
        over.contains(std::to_string(thisboss))) {
      OverBoss(3);
      if (automatic && store.GetInt("automatic2") == 1) StopAutomatic("首领前停止");
      return;
    }
    const int next_boss = store.GetInt32("next_boss");
    if (StaticRun::WaveBossDue(next_boss, lvnum) && boss.is_array() && !boss.empty()) {
      AddEnemy(GetEnemy(boss), slot, 1);
      store.SetInt("next_boss", int64_t{next_boss} + 10);
      return;
    }
    const int specials = store.GetInt32("special");
    if (specials <= 0) {
      const bool second = tool.GetRandom(1, 11) < 4 && enemys2.is_array() && !enemys2.empty();
      Json e = GetEnemy(second ? enemys2 : enemys);
      if (!e.empty()) AddEnemy(e, slot, 0);
      return;
    }
    store.SetInt("special", int64_t{specials} - 1);
    if (StaticEvent::Special(special)) {
      if (Enemy* e = SlotEnemy(slot)) e->node()->SetShown(false);
      StaticEvent::Dor(special, tr);
    } else {
      AddSlotEnemy(slot);
    }
    return;
  }
  if (automatic && store.GetInt("automatic2") == 1) {
    RefBtnUp(slot, 3);
    StopAutomatic("最终首领前停止");
  } else if (automatic) {
    OverBoss(2);
  } else {
    RefBtnUp(slot, 3);
  }
}

void AttRunLv::RefBtnUp(const std::string& trname, int type) {
  if (!engine().Scene()->FindOrNull(trname + "/Btn")) return;
  const int draw = type == 0 ? core::Tool::Instance->GetRandom(1, 10) : 0;
  ShowTile(trname, StaticRun::ChoiceTile(type, draw));
}

void AttRunLv::ShowTile(const std::string& trname, const StaticRun::Tile& tile) {
  Node* slot = engine().Scene()->FindOrNull(trname);
  if (!slot) return;
  if (Enemy* e = SlotEnemy(trname)) {
    if (e->Alive() && e->node()->Shown()) e->Retire();
    e->node()->SetShown(false);
  }
  Node* btn = slot->FindOrNull("Btn");
  if (!btn) return;
  btn->SetShown(true);
  SetText(btn, "Text", tile.label);
  if (Node* icon = btn->FindOrNull("Icon"))
    if (auto* image = icon->Get<platform::Image>()) {
      image->SetSprite(tile.icon);
      image->SetTint(platform::Color{static_cast<uint8_t>(tile.r), static_cast<uint8_t>(tile.g),
                                     static_cast<uint8_t>(tile.b), 255});
    }
  if (auto* up = btn->Get<BtnUp>()) up->type = BtnUp::Taps().Named(engine(), tile.action);
  Guide::TileShown(engine());
}

// ---- The enemies' half of a turn ------------------------------------------------------------

void AttRunLv::IsAtt() {
  // The boss position takes precedence: while it is shown, the slots do not attack.
  if (BossShown()) {
    if (Enemy* e = BossEnemy()) EnemyAtt(*e);
    return;
  }
  for (const char* s : kSlots) {
    // The hero's death ends the turn.
    if (!RunOn()) return;
    if (Enemy* e = SlotEnemy(s))
      if (e->node()->Shown()) EnemyAtt(*e);
  }
}

void AttRunLv::EnemyAtt(Enemy& enemy) {
  if (!RunOn() || !enemy.isAtt || !enemy.Alive() || !enemy.dizziness.empty()) return;
  User* target = GetUser(1);
  if (!target) return;
  if (!UnitHooks::EnemySkillRun(enemy, *target)) enemy.Ordinary();
  UnitContext turn{enemy, target};
  SkillHooks::Unit(Hook::kEnemyTurn, turn);
}

// Deals the same damage to each active companion and to the hero last. The run is checked in
// between because a companion's injury may already have ended it.
void AttRunLv::TalAtt(int attnum, int atttype) {
  for (User* u : Companions())
    if (u->Active()) u->GetInjury(attnum, atttype, 1, nullptr);
  if (!RunOn()) return;
  if (User* hero = Hero()) hero->GetInjury(attnum, atttype, 1, nullptr);
}

namespace {
// Enemies that take part in a turn: the boss alone while it is shown, else the shown slots.
// A fixed list: at most one enemy per slot.
struct Engaged {
  std::array<Enemy*, std::size(kSlots)> items{};
  size_t count = 0;
  // Adds without a bounds check, so it must not be called more than once per slot. EngagedEnemies
  // keeps to that with one boss or up to four slot enemies.
  void Add(Enemy* e) { items[count++] = e; }
  Enemy* const* begin() const { return items.data(); }
  Enemy* const* end() const { return items.data() + count; }
};

// The list is a snapshot, so an enemy placed while the caller is looping does not join the same
// round.
Engaged EngagedEnemies(const AttRunLv& run) {
  Engaged out;
  if (run.BossShown()) {
    if (Enemy* e = run.BossEnemy(); e && e->isAtt) out.Add(e);
    return out;
  }
  for (const char* s : kSlots)
    if (Enemy* e = run.SlotEnemy(s); e && e->isAtt && e->node()->Shown()) out.Add(e);
  return out;
}
}  // namespace

// Runs phase 2 of the negative buffs for the hero, then the companions, then the enemies. On the
// player's side FiveRun comes before it for each unit. Without a hero nobody's buffs run.
void AttRunLv::OneBuff() {
  User* hero = Hero();
  if (!hero) return;
  hero->FiveRun();
  Buff::NegativeBuff(hero->BuffRow(), 2);
  for (User* u : Companions()) {
    if (!RunOn()) return;
    if (!u->Active()) continue;
    u->FiveRun();
    Buff::NegativeBuff(u->BuffRow(), 2);
  }
  // Collected only now, so it reflects what the effects on the player's side have done to the
  // field.
  for (Enemy* e : EngagedEnemies(*this)) {
    if (!RunOn()) return;
    Buff::NegativeBuff(e->DeBuffRow(), 2);
  }
}

// Phase 3 in the same order as OneBuff, but without FiveRun.
void AttRunLv::ThreeBuff() {
  User* hero = Hero();
  if (!hero) return;
  Buff::NegativeBuff(hero->BuffRow(), 3);
  for (User* u : Companions()) {
    if (!RunOn()) return;
    if (u->Active()) Buff::NegativeBuff(u->BuffRow(), 3);
  }
  for (Enemy* e : EngagedEnemies(*this)) {
    if (!RunOn()) return;
    Buff::NegativeBuff(e->DeBuffRow(), 3);
  }
}

// ---- Bosses on the boss position ------------------------------------------------------------

namespace {
// Joins the scaled stats with the display data and skill from the table row. The id is set last
// and comes from the table key, whatever the row holds.
Json BossRecord(const Json& table_row, const std::string& id, const StaticRun::Stats& s) {
  Json rec = Json::object();
  rec["life"] = s.life;
  rec["att"] = s.att;
  rec["def"] = s.def;
  rec["gold"] = s.gold;
  for (const char* key : {"ico", "skill", "name"})
    if (table_row.contains(key)) rec[key] = table_row[key];
  rec["id"] = id;
  return rec;
}
}  // namespace

// Brings the boss onto the boss position. In a dungeon, 3 means the boss at the current threshold,
// and other values pick the one at lvnum. Outside dungeons the level names a single boss.
void AttRunLv::OverBoss(int bossnum) {
  platform::Store& store = engine().store();
  Enemy* e = BossEnemy();
  if (!e) return;
  const int lvnum = store.GetInt32("lvnum");
  const bool dungeon = store.GetString("runlv_type") == "2";
  std::string id;
  if (dungeon) {
    int k = lvnum;
    if (bossnum == 3) {
      k = store.GetInt32("thisboss");
      // Moved on before the fight, so the same threshold does not bring this boss again.
      store.SetInt("thisboss", int64_t{k} + 50);
    }
    // Keeps the key within the level: with a target of 200, an lvnum of 203 still looks up "200".
    k = std::min(k, MaxNum());
    const Json over = attrunlv.value("enemy_over_boss", Json::object());
    over_boss_key = std::to_string(k);
    if (!over.is_object() || !over.contains(over_boss_key)) {
      platform::LogError("no dungeon boss at " + over_boss_key);
      return;
    }
    id = TableId(over[over_boss_key].value("id", Json()));
  } else {
    over_boss_key.clear();
    // Here enemy_over_boss is the id itself, while in a dungeon it is an object keyed by
    // threshold.
    id = TableId(attrunlv.value("enemy_over_boss", Json()));
  }
  const Json& table = (*core::Tool::Instance->enemyJob)["enemy"];
  if (!table.contains(id)) {
    platform::LogError("no boss " + id);
    return;
  }
  const Json& row = table[id];
  // The slots are hidden only after the lookups have succeeded, so a missing boss leaves the field
  // in view.
  ShowSlots(false);
  if (Node* b = engine().Scene()->FindOrNull("Boss")) b->SetShown(true);
  const StaticRun::Stats s = StaticRun::BossScale(
      TableInt(row.value("life", Json(0))), TableInt(row.value("att", Json(0))),
      TableInt(row.value("def", Json(0))), lvnum, RunLv(), Diff(), dungeon, bossnum);
  e->InitializationGo(BossRecord(row, id, s), bossnum);
}

// infinite1 is the position in the boss list and infinite2 the number of completed rounds through
// it. Both go into the stats.
void AttRunLv::InfiniteBoss() {
  const platform::Store& store = engine().store();
  if (!boss.is_array() || boss.empty()) return;
  const int n = static_cast<int>(boss.size());
  const int i = store.GetInt32("infinite1");
  const int p = store.GetInt32("infinite2");
  // The clamp keeps a stored position that is too large for the current list inside it.
  const std::string id = TableId(boss[std::clamp(i, 0, n - 1)]);
  const Json& table = (*core::Tool::Instance->enemyJob)["enemy"];
  Enemy* e = BossEnemy();
  if (!e || !table.contains(id)) return;
  if (Node* b = engine().Scene()->FindOrNull("Boss")) b->SetShown(true);
  e->InitializationGo(BossRecord(table[id], id, StaticRun::InfiniteStats(i, p, n)), 3);
}

// Steps to the next boss and wraps at the end: with five bosses, position 4 goes to 0 and the
// round count rises by one. The store is updated first because InfiniteBoss reads from it.
void AttRunLv::InfiniteRun() {
  platform::Store& store = engine().store();
  int64_t i = int64_t{store.GetInt32("infinite1")} + 1;
  if (i >= static_cast<int64_t>(boss.size())) {
    i = 0;
    store.AddInt("infinite2", 1);
  }
  store.SetInt("infinite1", i);
  InfiniteBoss();
}

// Places the boss of a resource dungeon; max_num is the level that StartRun took from the save and
// scales the stats together with the table's lv_num.
void AttRunLv::ResourceRun(int max_num) {
  const std::string runlv = engine().store().GetString("runlv");
  const Json res = core::Tool::Instance->levelJob->value("5", Json::object());
  if (!res.contains(runlv)) {
    platform::LogError("no resource dungeon " + runlv);
    return;
  }
  const Json& rec = res[runlv];
  const std::string id = TableId(rec.value("boss_id", Json()));
  const Json& table = (*core::Tool::Instance->enemyJob)["enemy"];
  Enemy* e = BossEnemy();
  if (!e || !table.contains(id)) return;
  if (Node* b = engine().Scene()->FindOrNull("Boss")) b->SetShown(true);
  e->InitializationGo(
      BossRecord(table[id], id, StaticRun::ResourceStats(ToReal(rec, "lv_num"), max_num)), 3);
}

void AttRunLv::RefTop() {
  const platform::Store& store = engine().store();
  // The score shows the kills the level asks for; the secret realm has no end.
  const int target = MaxNum();
  SetText(engine().Scene(), "Top/Jd",
          "分数：" + std::to_string(store.GetInt("lvnum")) +
              (target > 0 ? "/" + std::to_string(target) : ""));
  SetText(engine().Scene(), "Top/Image/Gb", std::to_string(store.GetInt("money")));
}

void AttRunLv::PlayAnim(const std::string& /*anim*/, Node* at, float x, float y) {
  if (!at || !at->ShownInTree()) return;
  Node* n = platform::NodePool::Take(engine(), "Run/Hit", at);
  if (!n) return;
  const platform::Rect r = at->rect();
  const platform::Rect a = n->rect();
  n->SetPosition((r.w - a.w) / 2 + x, (r.h - a.h) / 2 + y);
  StartRoutine(AnimRoutine(n->Handle()));
}

platform::Routine AttRunLv::AnimRoutine(platform::NodeHandle node) {
  co_await platform::Wait{0.3};
  platform::NodePool::Rest(node.Get());
}

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<AttRunLv>("AttRunLv");
}  // namespace

}  // namespace battle
