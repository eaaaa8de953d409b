#include "core/Tool.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/Presentation.h"
#include "core/Prompt.h"
#include "core/SaveCaps.h"
#include "core/StaticSave.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registrations.h"

namespace core {

using platform::Engine;
using platform::Label;
using platform::NodeHandle;
using platform::Routine;
using platform::Wait;

Tool* Tool::Instance = nullptr;

Tool::~Tool() {
  // A newer Tool may have taken over Instance in its Start. The old one must then leave the
  // pointer and the tap hook alone, as both belong to the new one.
  if (Instance != this) return;
  Instance = nullptr;
  if (node() && node()->engine()) engine().SetTapHook(nullptr);
}

const platform::Fields& Tool::Declared() {
  static const platform::Fields fields = platform::Fields()
                                             .Add("prompt", &Tool::prompt_path_, "Prompt")
                                             .Add("load", &Tool::load_path_, "Load")
                                             .Add("click", &Tool::click_path_, "");
  return fields;
}

Node* Tool::SceneNode(const std::string& path) const {
  Node* scene = engine().Scene();
  return scene && !path.empty() ? scene->Find(path) : nullptr;
}

void Tool::Start() {
  Instance = this;
  intensify_num = 10;
  if (Node* n = SceneNode(prompt_path_)) def_prompt_ = n->Handle();
  if (Node* n = SceneNode(load_path_)) load_ = n->Handle();
  Node* click = click_path_.empty() ? node() : SceneNode(click_path_);
  if (click && click->Get<platform::SoundSource>()) click_node_ = click->Handle();

  StartRoutine(LoadTable("Json/Level.json", &Tool::levelJob));
  StartRoutine(LoadTable("Json/Enemy.json", &Tool::enemyJob));
  StartRoutine(LoadTable("Json/User.json", &Tool::userJob));
  StartRoutine(LoadTable("Json/Equip.json", &Tool::equipJob));
  StartRoutine(LoadTable("Json/Task.json", &Tool::taskJob));

  for (const std::string& n : engine().files().List("Img/Bg/ico"))
    skill_ico.push_back("Img/Bg/ico/" + n);
  for (const std::string& n : engine().files().List("Img/Bg/b1"))
    equip_icos.push_back("Img/Bg/b1/" + n);

  RefreshTop();
  platform::Store& store = engine().store();
  if (!store.HasKey("arrange")) {
    StaticSave::Write(store,
                      Json::parse(R"({"arr1":{"type":1,"num":1},"arr2":{"type":1,"num":1},)"
                                  R"("arr3":{"type":0,"num":1},"guide":0})"),
                      "arrange");
    store.SetInt("automatic1", 1);
    store.SetInt("automatic2", 1);
  }
  if (click_node_) ArrangeClickAudio();
  if (!store.HasKey("skillauto")) store.SetString("skillauto", "{}");
  engine().SetTapHook([this] { ClickAudio(); });
}

Routine Tool::LoadTable(std::string path, std::optional<Json> Tool::*field) {
  std::optional<Json> table = co_await engine().LoadJsonInBackground(path);
  // A failed load leaves the table empty and the count unchanged, so nothing is rebuilt for it.
  if (!table) co_return;
  this->*field = std::move(table);
  ++tables_loaded;
}

void Tool::Update(float dt) {
  loadimgtime -= dt;
  Node* load = load_.Get();
  if (!load || !load->Shown()) {
    SetUpdating(false);
    return;
  }
  if (loadimgtime <= 0 && load_holds_ == 0) {
    engine().Panels().Close(*load);
    SetUpdating(false);
  }
}

void Tool::NoText(const std::string& text, Node* prompt, float timenum) {
  // If there is no default prompt either, ShowPrompt receives null and does nothing.
  ShowPrompt(*this, prompt ? prompt : def_prompt_.Get(), text, timenum);
}

void Tool::ProActiveFalse(Node* node, float timenum) {
  HideLater(*this, node, timenum);
}

void Tool::OpenLoad() {
  Node* load = load_.Get();
  if (!load) return;
  engine().Panels().Open(*load, platform::PanelStack::OnBack::kStays);
  loadimgtime = 5;
  SetUpdating(true);
}

void Tool::CloseLoad() {
  if (Node* load = load_.Get()) engine().Panels().Close(*load);
}

void Tool::HoldLoad() {
  ++load_holds_;
  if (Node* load = load_.Get()) engine().Panels().Open(*load, platform::PanelStack::OnBack::kStays);
}

void Tool::ReleaseLoad() {
  if (load_holds_ > 0 && --load_holds_ == 0) CloseLoad();
}

void Tool::GameInOrOut(Node* tr, bool is_fading_in) {
  if (!tr) return;
  if (is_fading_in) {
    engine().Panels().Open(*tr);
  } else {
    engine().Panels().FadeOut(*tr);
  }
}

void Tool::ClickAudio() {
  if (Node* n = click_node_.Get())
    if (auto* source = n->Get<platform::SoundSource>()) source->Play();
}

void Tool::ArrangeClickAudio() {
  Node* n = click_node_.Get();
  auto* source = n ? n->Get<platform::SoundSource>() : nullptr;
  if (!source) return;
  if (std::optional<float> volume = ArrangeVolume(engine().store(), "arr1"))
    source->volume = *volume;
}

void Tool::BackgroundMusic(const std::string& musicname) {
  engine().audio().PlayMusic(musicname, music_volume);
}

float Tool::StepVolume(int64_t num) {
  return num >= 0 && num <= 2 ? 0.25f * static_cast<float>(num + 1) : 1.0f;
}

float Tool::VolumeFactor(const Json& setting) {
  if (!setting.is_object()) return 1;
  if (StaticSave::ToInt(setting.value("type", Json(1))).value_or(1) == 0) return 0;
  return StepVolume(StaticSave::ToInt(setting.value("num", Json(3))).value_or(3));
}

std::optional<float> Tool::ArrangeVolume(const platform::Store& store, const char* key) {
  // Asked on every sound: the parsed settings are kept until their text changes.
  const StaticSave::View arrange = StaticSave::Peek(store, "arrange");
  if (!arrange || !arrange->is_object() || !arrange->contains(key)) return std::nullopt;
  return VolumeFactor((*arrange)[key]);
}

// Callers pass an array's size as `num_max` and index with the result, so they rely on the upper
// bound being excluded.
int Tool::GetRandom(int num_min, int num_max) {
  return engine().random().Range(num_min, num_max);
}

namespace {
struct QualityRow {
  const char* prefix;
  platform::Color color;
  const char* name;
};
const QualityRow* Quality(int quality) {
  static const QualityRow rows[] = {
      {"<color=#00FF00>", {0, 255, 0, 255}, "<color=#00FF00>优秀</color>"},
      {"<color=#4C4CFF>", {144, 144, 255, 255}, "<color=#4C4CFF>精良</color>"},
      {"<color=#FF0091>", {255, 0, 145, 215}, "<color=#FF0091>史诗</color>"},
      {"<color=#FF9C00>", {255, 156, 0, 215}, "<color=#FF9C00>传说</color>"},
      {"<color=#C58C72>", {197, 140, 114, 255}, "<color=#C58C72>神话</color>"},
      {"<color=#84AAFF>", {255, 255, 255, 255}, "普通"},
      {"<color=#55DE63>", {255, 255, 255, 255}, "普通"},
      {"<color=#E7E494>", {255, 255, 255, 255}, "普通"},
      {"<color=#9D9D9D>", {255, 255, 255, 255}, "普通"},
  };
  return quality >= 2 && quality <= 10 ? &rows[quality - 2] : nullptr;
}
}  // namespace

std::string Tool::GetColor(int quality, const std::string& val) {
  const QualityRow* row = Quality(quality);
  return row ? row->prefix + val + "</color>" : val;
}

platform::Color Tool::GetColor(int quality) {
  const QualityRow* row = Quality(quality);
  return row ? row->color : platform::Color{255, 255, 255, 255};
}

std::string Tool::GetColorText(int quality) {
  const QualityRow* row = Quality(quality);
  return row ? row->name : "普通";
}

void Tool::OneSellLv(Node* eqtext, int lvnum) {
  if (!eqtext) return;
  if (Label* label = eqtext->GetInChildren<Label>()) label->SetText(GetColorText(lvnum));
}

// Adds up level by level in whole numbers: a quarter for steps up to 20, a sixth up to 30, then a
// tenth. Level 1 needs 150, level 2 needs 150 + 37 = 187 and level 3 needs 187 + 46 = 233.
int Tool::UpExp(int lv) {
  int r = 150;
  for (int i = 1; i <= lv - 1; ++i) r += r / (i <= 20 ? 4 : i <= 30 ? 6 : 10);
  return r;
}

int Tool::AddExp(Json& systemUser, int64_t exp, const std::string& user_id, int exptype) {
  const char* section = exptype == 1 ? "user" : "mer";
  if (!systemUser.contains(section) || !systemUser[section].contains(user_id)) return 0;
  Json& record = systemUser[section][user_id];
  std::optional<int> level = StaticSave::ToInt(record.value("lv", Json()));
  std::optional<int> have = StaticSave::ToInt(record.value("exp", Json()));
  if (!level || !have) return 0;
  // Each level gained is a step of the loop below: a hostile level far under 1 would loop for ever.
  int lv = kUnitLevelCap.Clamp(*level);
  if (lv >= kUnitLevelCap.high) return 0;
  int64_t t = *have + exp;
  int gained = 0;
  if (t >= UpExp(lv)) {
    // The loop ends at level 50: experience beyond the cap buys nothing.
    do {
      t -= UpExp(lv);
      if (exptype == 1) UpTalent(1, 4, false);
      ++lv;
      ++gained;
    } while (lv < kUnitLevelCap.high && UpExp(lv) < t);
  }
  record["lv"] = lv;
  record["exp"] = lv >= kUnitLevelCap.high ? 0 : t;
  return gained;
}

void Tool::AddMoney(Json& systemUser, int64_t money) {
  const Json now = systemUser.value("money", Json(0));
  const int64_t have = now.is_number() ? now.get<int64_t>() : StaticSave::ToInt(now).value_or(0);
  const int64_t sum = platform::AddSat(have, money);
  systemUser["money"] = money > 0 ? std::max(have, std::min(sum, kGoldCap.high)) : sum;
}

void Tool::PlayerPrefsInc(const std::string& name, int64_t num) {
  engine().store().AddInt(name, num);
}

void Tool::PlayerPrefsDec(const std::string& name, int64_t num) {
  // The smallest int64_t has no positive counterpart and negating it would overflow, so it is
  // first raised by one.
  engine().store().AddInt(name, -std::max(num, -std::numeric_limits<int64_t>::max()));
}

int Tool::GetArtifactExp(int lv) {
  static const int kExp[] = {25, 35, 60, 100, 120, 150, 180, 210, 250, 300};
  return lv >= 1 && lv <= 10 ? kExp[lv - 1] : 15;
}

int Tool::GetSignMasonry() {
  std::optional<Json> save = StaticSave::Read(engine().store());
  // A missing document or an unreadable vip counts as 0 and gets the default amount.
  const int vip = save ? StaticSave::ToInt(save->value("vip", Json(0))).value_or(0) : 0;
  switch (vip) {
    case 1:
      return 75;
    case 2:
      return 100;
    case 3:
      return 150;
    default:
      return 50;
  }
}

int Tool::EventDiffNum(int num) {
  return engine().store().GetInt("runlv_diff") == 2 ? 3 * num : num;
}

void Tool::RefreshTop() {
  if (Node* n = node()->FindOrNull("TopBtn/Masonry"))
    if (Label* label = n->GetInChildren<Label>())
      label->SetText(std::to_string(engine().store().GetInt("masonry")));
}

void Tool::CloseAutomatic() {
  // Stored before the nodes are looked up, so automatic play ends even in a scene that has neither
  // of them.
  engine().store().SetInt("automatic", 0);
  Node* scene = engine().Scene();
  if (!scene) return;
  if (Node* n = scene->FindOrNull("Top/Automatic/Image"))
    if (auto* image = n->Get<platform::Image>()) image->SetSprite("Img/Bg/bg/110");
  // The battle controller empties its own progress bar once it sees automatic play off.
  if (Node* n = scene->FindOrNull("Automatic")) n->SetShown(false);
}

// With a document, the record goes into it and the caller has to write it. With null, the stored
// document is read, changed and written here, so a caller still holding an older copy would undo
// the addition by writing that copy. An id already present is replaced by a fresh level 1 record.
// False means nothing was added, for instance because the User table has not arrived.
bool Tool::AddMer(Json* systemUser, const std::string& merid) {
  if (!userJob) return false;
  const Json& mercs = userJob->value("mercenary", Json::object());
  if (!mercs.contains(merid)) {
    platform::LogError("AddMer: mercenary " + merid + " is not in the User table");
    return false;
  }
  const Json& row = mercs[merid];
  const Json skills = row.value("skill", Json::object());
  std::optional<int> feature = StaticSave::ToInt(row.value("feature", Json()));
  if (!skills.contains("1") || !feature) return false;
  // The skill becomes an object key and needs plain text: the number 12 is dumped as "12", while
  // dumping a string would add quotes to it.
  const std::string skill =
      skills["1"].is_string() ? skills["1"].get<std::string>() : skills["1"].dump();
  Json record = {{"exp", 0}, {"lv", 1}, {"sk", {{skill, 1}}}, {"fea", Json::array({*feature})}};
  if (systemUser) {
    (*systemUser)["mer"][merid] = std::move(record);
    return true;
  }
  std::optional<Json> save = StaticSave::Read(engine().store());
  if (!save) return false;
  (*save)["mer"][merid] = std::move(record);
  StaticSave::Write(engine().store(), *save);
  return true;
}

void Tool::RefShopSkill() {
  Json offer = Json::object();
  const Json* tiers = userJob ? &(*userJob)["public_skill"] : nullptr;
  if (!tiers || !tiers->is_array() || tiers->size() < 4) {
    // An empty offer is stored, so the previous one does not stay on sale.
    engine().store().SetString("shop_skill", offer.dump());
    return;
  }
  auto key = [](const Json& id) { return id.is_string() ? id.get<std::string>() : id.dump(); };
  // Keeps draw_new from looping forever: once all ids of a tier are on offer, no draw could
  // succeed.
  auto exhausted = [&](const Json& tier) {
    return std::all_of(tier.begin(), tier.end(),
                       [&](const Json& id) { return offer.contains(key(id)); });
  };
  // Draws until an id not yet offered comes up; a tier with none left is skipped.
  auto draw_new = [&](const Json& tier, int price) {
    if (!tier.is_array() || tier.empty() || exhausted(tier)) return false;
    for (;;) {
      const std::string id = key(tier[GetRandom(0, static_cast<int>(tier.size()))]);
      if (!offer.contains(id)) {
        offer[id] = price;
        return true;
      }
    }
  };
  // Needs no check for duplicates, because it runs while the offer is still empty.
  auto draw_any = [&](const Json& tier, int price) {
    if (!tier.is_array() || tier.empty()) return;
    offer[key(tier[GetRandom(0, static_cast<int>(tier.size()))])] = price;
  };
  // The draws 0 to 10 pass, 11 of 100 values. A second draw of the same kind decides between the
  // tier at 20000 and the one at 5000.
  if (GetRandom(0, 100) <= 10) {
    if (GetRandom(0, 100) <= 10) {
      draw_any((*tiers)[3], 20000);
    } else {
      draw_any((*tiers)[2], 5000);
    }
  }
  // The upper bound is excluded, so one or two skills are drawn at 1000.
  for (int k = GetRandom(1, 3); k > 0; --k)
    if (!draw_new((*tiers)[1], 1000)) break;
  // Fills the offer up to five. If the first tier runs out, the break ends the loop and the shop
  // holds fewer.
  while (offer.size() < 5)
    if (!draw_new((*tiers)[0], 500)) break;
  engine().store().SetString("shop_skill", offer.dump());
}

void Tool::RefDay() {
  // The shop comes first because it does not need the account document; without one the method
  // returns below and the old tasks stay.
  RefShopSkill();
  platform::Store& store = engine().store();
  store.SetInt("shop_money", 0);
  std::optional<Json> save = StaticSave::Read(store);
  if (!save) return;
  const int diff = StaticSave::ToInt(save->value("diff", Json(1))).value_or(1);
  const int lv = StaticSave::ToInt(save->value("lv", Json(1))).value_or(1);
  std::vector<int> candidates = {1, 2, 3, 4, 5};
  // The pool grows with progress: at diff 1 it holds 5 ids, 11 from lv 4 and 14 from lv 10, while
  // diff 2 has all 14 at any lv.
  if (diff == 2 || (diff == 1 && lv >= 4))
    candidates.insert(candidates.end(), {11, 13, 14, 15, 16, 17});
  if (diff == 2 || (diff == 1 && lv >= 10)) candidates.insert(candidates.end(), {18, 19, 20});
  Json task = Json::object();
  // Repeated draws are dropped. The loop can end because the pool has at least five different ids
  // and three are needed.
  while (task.size() < 3) {
    const int id = candidates[GetRandom(0, static_cast<int>(candidates.size()))];
    if (!task.contains(std::to_string(id))) task[std::to_string(id)] = 1;
  }
  store.SetString("task", task.dump());
}

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<Tool>("Tool");
}  // namespace

}  // namespace core
