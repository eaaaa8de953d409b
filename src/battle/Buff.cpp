#include "battle/Buff.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/Tool.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Widgets.h"

namespace battle {

using platform::Node;

std::function<void(Attribute& enemy)> Buff::OnEnrageOver;

namespace {

int Trunc(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(v, static_cast<double>(std::numeric_limits<int>::min()),
                                     static_cast<double>(std::numeric_limits<int>::max())));
}

int AddLayers(int ceng, int64_t num) {
  return static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(ceng) + num,
                                              std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max()));
}

// The unit's own damage entry for hits without an attacker: an enemy's includes its death
// handling. Reached through a derived name because the units keep it protected.
struct DamageAccess : Attribute {
  static int Hit(Attribute& unit, int amount, int type) {
    return (unit.*(&DamageAccess::DamageEntry))(amount, type, 1);
  }
};

const Json* SkillRow(int id) {
  const core::Tool* tool = core::Tool::Instance;
  if (!tool || !tool->userJob) return nullptr;
  auto skills = tool->userJob->find("skill");
  if (skills == tool->userJob->end() || !skills->is_object()) return nullptr;
  auto row = skills->find(std::to_string(id));
  return row != skills->end() && row->is_object() ? &*row : nullptr;
}

float Real(const Json& row, const char* key) {
  auto it = row.find(key);
  return it != row.end() && it->is_number() ? it->get<float>() : 0.0f;
}

int TalLevel(const Attribute& unit, int k) {
  const Json& v = unit.tal[std::to_string(k)];
  return v.is_number() ? Trunc(v.get<double>()) : 0;
}

// The strength of talent k of the owner, none when the owner lacks it.
std::optional<float> T(const Attribute* owner, int k) {
  if (!owner || !owner->HasTal(std::to_string(k))) return std::nullopt;
  return owner->TalValue(std::to_string(k));
}

// The two values of talent k's row at the owner's level ({num, num_c}), none without it.
std::optional<std::pair<float, float>> TJob(const Attribute* owner, int k) {
  if (!owner || !owner->HasTal(std::to_string(k))) return std::nullopt;
  const Json* row = SkillRow(k);
  if (!row) return std::pair<float, float>{0.0f, 0.0f};
  const int lv = TalLevel(*owner, k);
  const float num = Attribute::LevelValue(Real(*row, "num"), Real(*row, "num_lv"), lv);
  const float num_c = row->contains("num_c")
                          ? Attribute::LevelValue(Real(*row, "num_c"), Real(*row, "num_lv_c"), lv)
                          : 0.0f;
  return std::pair<float, float>{num, num_c};
}

void SetMarker(Json& markers, int id, bool on) {
  const std::string key = std::to_string(id);
  if (on)
    markers[key] = 1;
  else if (markers.is_object())
    markers.erase(key);
}

void Refresh(Attribute& unit) {
  if (unit.IsHero())
    unit.HeroRef();
  else
    unit.RefUser();
}

Json ReadEntries(const platform::Store& store) {
  Json doc = Json::parse(store.GetString(Buff::kStoreKey), nullptr, false);
  return doc.is_object() ? doc : Json::object();
}

}  // namespace

Attribute* Buff::enemy() const {
  Node* n = enemy_.Get();
  return n ? n->Get<Attribute>() : nullptr;
}

Attribute* Buff::user() const {
  Node* n = user_.Get();
  return n ? n->Get<Attribute>() : nullptr;
}

void Buff::SetEnemy(Attribute* e) {
  enemy_ = e && e->node() ? e->node()->Handle() : platform::NodeHandle();
  carried_ = e != nullptr;
}

void Buff::SetUser(Attribute* u) {
  user_ = u && u->node() ? u->node()->Handle() : platform::NodeHandle();
}

Buff::Layers Buff::LayersOf(int id) {
  switch (id) {
    case 1:
    case 501:
    case 502:
    case 507:
      return Layers::kStack;
    case 513:
    case 528:
      return Layers::kStackTime;
    case 3:
    case 10:
    case 14:
    case 27:
    case 29:
    case 33:
    case 40:
    case 46:
    case 59:
    case 61:
    case 63:
    case 69:
    case 72:
    case 339:
    case 344:
    case 73:
    case 304:
    case 319:
    case 320:
    case 322:
    case 330:
    case 340:
    case 348:
    case 349:
    case 352:
    case 20014:
    case 20015:
    case 354:
    case 520:
    case 531:
    case 550:
    case 551:
    case 552:
    case 558:
    case 10029:
      return Layers::kTimed;
    default:
      return Layers::kNone;
  }
}

Buff* Buff::Find(const Node* holder, int id) {
  if (!holder) return nullptr;
  const std::string name = std::to_string(id);
  for (const auto& child : holder->Children()) {
    if (child->Dying() || child->Name() != name) continue;
    if (Buff* b = child->Get<Buff>(); b && !b->gone_ && b->id == id) return b;
  }
  return nullptr;
}

std::vector<Buff*> Buff::List(const Node* holder) {
  std::vector<Buff*> out;
  if (!holder) return out;
  for (const auto& child : holder->Children()) {
    if (child->Dying()) continue;
    if (Buff* b = child->Get<Buff>(); b && !b->gone_) out.push_back(b);
  }
  return out;
}

Buff* Buff::BuffAdd(int id, int ico, int type, Node* tr, Attribute* enemy, Attribute* user,
                    int time_num, float num, float num_c, float num_e, int ispre) {
  if (!tr || !tr->engine()) return nullptr;
  if (Buff* existing = Find(tr, id)) {
    // A second copy would apply its start effect again, and the first of the two to end
    // would delete the other's store entry.
    if (LayersOf(id) == Layers::kStack)
      existing->AddCeng(Trunc(num), 1);
    else if (LayersOf(id) != Layers::kNone)
      existing->CengFull(time_num);
    return existing->gone_ ? nullptr : existing;
  }
  Node* icon = tr->engine()->Instantiate(kTemplate, tr);
  if (!icon) {
    platform::LogError(std::string("buff template missing: ") + kTemplate);
    return nullptr;
  }
  icon->SetName(std::to_string(id));
  Buff* buff = icon->Get<Buff>();
  if (!buff) buff = icon->Add<Buff>();
  buff->id = id;
  buff->type = type;
  buff->ico = ico;
  buff->ispre = ispre;
  buff->SetEnemy(enemy);
  buff->ShowIcon();
  buff->RunType(num, time_num, user, num_c, num_e);
  return buff->gone_ ? nullptr : buff;
}

void Buff::ShowIcon() {
  auto* img = node()->Get<platform::Image>();
  if (!img) return;
  const core::Tool* tool = core::Tool::Instance;
  if (tool && ico >= 0 && static_cast<size_t>(ico) < tool->skill_ico.size())
    img->SetSprite(tool->skill_ico[ico]);
  else
    img->SetSprite("Img/Bg/ico/" + std::to_string(ico));
  if (type == 2) img->SetTint(platform::Color{255, 0, 0, 255});
}

void Buff::RunType(float num, int time_num, Attribute* tuser, float num_c, float num_e) {
  if (gone_) return;
  att_num = num;
  att_num_c = num_c;
  att_num_e = num_e;
  SetUser(tuser);
  StartEffect(num, num_c);
  switch (LayersOf(id)) {
    case Layers::kStack:
      ceng = AddLayers(ceng, Trunc(num));
      break;
    case Layers::kStackTime:
      ceng = AddLayers(ceng, time_num);
      break;
    case Layers::kTimed:
      ceng = time_num;
      break;
    case Layers::kNone:
      break;
  }
  // No layers means no buff: it would otherwise sit with its effect until some later tick.
  if (ceng <= 0) {
    Die();
    return;
  }
  Refceng();
}

ModifierSource Buff::Source() const {
  return {ModifierSource::Kind::kBuff, instance_, id};
}

void Buff::Apply(bool on_enemy, int code, float amount) {
  if (Attribute* unit = on_enemy ? enemy() : user()) unit->AddModifier(Source(), code, amount);
}

void Buff::TakeBack() {
  for (Attribute* unit : {enemy(), user()})
    if (unit) unit->RemoveModifiers(Source());
}

void Buff::Forget() {
  for (Attribute* unit : {enemy(), user()})
    if (unit) unit->ForgetModifiers(Source());
}

void Buff::StartEffect(float num, float num_c) {
  Attribute* owner = user();
  Attribute* foe = enemy();
  auto own = [&](int code, float amount) { Apply(false, code, amount); };
  auto on_foe = [&](int code, float amount) { Apply(true, code, amount); };
  auto whole = [](float v) { return static_cast<float>(Trunc(v)); };
  switch (id) {
    case 3:
      own(13, 15);
      break;
    case 10:
      own(7, whole(num));
      if (auto t = T(owner, 12)) own(25, *t);
      break;
    case 14:
      own(31, num);
      if (auto t = T(owner, 15)) {
        own(32, *t);
        own(33, *t);
      }
      break;
    case 27:
      own(5, whole(num));
      own(11, whole(att_num));
      if (auto t = T(owner, 35)) own(25, *t);
      if (auto t = T(owner, 28)) own(13, *t);
      break;
    case 29:
      own(32, num);
      break;
    case 33:
      own(13, num);
      break;
    case 40:
      on_foe(8, whole(num));
      if (auto t = T(owner, 41)) on_foe(31, -*t);
      break;
    case 46:
      own(32, num);
      if (auto t = T(owner, 48)) own(36, *t);
      if (auto t = T(owner, 50)) own(25, *t);
      break;
    case 59:
      own(32, num);
      if (auto t = T(owner, 62)) own(25, *t);
      break;
    case 61:
      on_foe(31, -20);
      break;
    case 63:
      if (owner) {
        owner->CacheActiveSkill(owner, "63", Json{{"rand", 30}, {"num", att_num}, {"type", 2}});
        if (auto j = TJob(owner, 74))
          for (int code : {31, 32, 33}) own(code, j->first);
      }
      break;
    case 69:
      own(33, num_c);
      own(32, att_num);
      if (auto j = TJob(owner, 70)) {
        own(26, j->first);
        own(31, j->second);
      }
      break;
    case 73:
      own(28, att_num);
      break;
    case 304:
      own(10, whole(num));
      break;
    case 320:
      if (foe)
        on_foe(14, -50);
      else
        own(14, -50);
      break;
    case 330:
      if (foe) {
        att_num = static_cast<float>(foe->GetMaxAttr(3)) * num / 100.0f;
        on_foe(9, -whole(att_num));
      }
      break;
    case 340:
      own(32, 5);
      break;
    case 348:
      own(7, att_num);
      own(25, att_num);
      break;
    case 349:
      own(25, num_c);
      own(32, num_c);
      break;
    case 354:
      own(25, num);
      own(31, att_num);
      own(32, att_num);
      break;
    case 507:
      if (foe)
        on_foe(8, 30);
      else
        own(8, 30);
      break;
    case 528:
      if (owner) {
        const int a = owner->GetMaxAttr(4);
        att_num = static_cast<float>(a / 2);
        own(2, static_cast<float>(-(a / 2)));
      }
      break;
    case 531:
      if (foe) {
        att_num = static_cast<float>(foe->GetMaxAttr(3) * 15 / 100);
        on_foe(1, -whole(att_num));
      } else if (owner) {
        att_num = static_cast<float>(owner->GetMaxAttr(3) * 15 / 100);
        own(1, -att_num);
      }
      break;
    case 550:
      if (ispre == 1) {
        if (foe) {
          att_num = att_num * static_cast<float>(foe->GetMaxAttr(3)) / 100.0f;
          on_foe(9, -whole(att_num));
        }
      } else if (owner) {
        att_num = att_num * static_cast<float>(owner->GetMaxAttr(3)) / 100.0f;
        own(1, -att_num);
      }
      break;
    case 551:
      if (owner) {
        att_num = att_num * static_cast<float>(owner->GetMaxAttr(3)) / 100.0f;
        own(1, -att_num);
      }
      break;
    case 552:
      if (foe) {
        on_foe(7, att_num);
        on_foe(25, att_num);
      } else {
        own(7, att_num);
        own(25, att_num);
      }
      break;
    case 10029:
      on_foe(32, -num);
      if (auto t = T(owner, 32)) on_foe(31, -(*t + (owner->HasTal("fea13") ? 20.0f : 0.0f)));
      break;
    default:
      break;
  }
  Markers(true);
}

void Buff::Markers(bool on) {
  Attribute* owner = user();
  Attribute* foe = enemy();
  switch (id) {
    case 72:
    case 339:
    case 344:
    case 520:
      if (foe) SetMarker(foe->dizziness, id, on);
      break;
    case 73:
    case 352:
    case 20014:
    case 20015:
      if (owner) {
        SetMarker(owner->physical_immunity, id, on);
        SetMarker(owner->magic_immunity, id, on);
      }
      break;
    case 513:
      if (owner) owner->skillrun = on;
      break;
    case 558:
      if (foe) SetMarker(att_num == 1 ? foe->physical_immunity : foe->magic_immunity, id, on);
      break;
    default:
      break;
  }
}

void Buff::CengEffect() {
  if (gone_) return;
  Attribute* owner = user();
  Attribute* foe = enemy();
  switch (id) {
    case 322:
      if (owner) {
        const int64_t max = owner->GetMaxAttr(1);
        owner->Treatment(std::max(10, Trunc(att_num * static_cast<double>(max) / 100.0)));
        Refresh(*owner);
      }
      if (foe) {
        int heal = Trunc(att_num * static_cast<double>(foe->GetMaxAttr(1)) / 100.0);
        if (heal < 6) heal = std::max(heal, 5);
        foe->Treatment(heal);
        foe->RefUser();
      }
      break;
    case 501:
    case 502: {
      const int dmg_type = id == 501 ? 2 : 5;
      if (foe) {
        DamageAccess::Hit(*foe, ceng, dmg_type);
        if (id == 501 && !gone_)
          if (auto t = T(owner, 26))
            foe->AddAttr(2, static_cast<float>(-Trunc(std::max(3.0, *t * double(ceng) / 100.0))));
      } else if (owner) {
        DamageAccess::Hit(*owner, ceng, dmg_type);
      }
      break;
    }
    case 520:
      if (foe) {
        foe->Treatment(static_cast<int>(static_cast<int64_t>(foe->GetMaxAttr(1)) * 20 / 100));
        foe->RefUser();
      }
      break;
    default:
      break;
  }
}

void Buff::AddCeng(int num, int ctype) {
  if (gone_) return;
  if (ctype == 1) {
    ceng = AddLayers(ceng, num);
  } else {
    CengEffect();
    // The tick may have ended this buff already (its carrier died and its row was cleared).
    if (gone_) return;
    ceng = AddLayers(ceng, -static_cast<int64_t>(num));
  }
  if (ceng <= 0) {
    if (type == 1) {
      // Layer stacks are used up, not ended: no end effect.
      EraseEntry();
      Remove();
    } else {
      Die();
    }
    return;
  }
  Refceng();
}

void Buff::CengFull(int num) {
  if (gone_) return;
  ceng = num;
  if (ceng <= 0) {
    Die();
    return;
  }
  Refceng();
}

void Buff::Die() {
  if (gone_) return;
  gone_ = true;
  EraseEntry();
  TakeBack();
  Markers(false);
  Attribute* owner = user();
  if (id == 63 && owner && owner->activeSkill.is_object()) {
    owner->activeSkill.erase("63");
    owner->Persist("activeSkill");
  }
  if (id == 520)
    if (Attribute* foe = enemy(); foe && OnEnrageOver) OnEnrageOver(*foe);
  Remove();
}

void Buff::Remove() {
  gone_ = true;
  Forget();
  if (node() && !node()->Dying()) node()->Destroy();
}

void Buff::Refceng() {
  if (gone_) return;
  if (ceng <= 0)
    EraseEntry();
  else if (Persisted())
    WriteEntry();
  if (Node* n = node()->FindOrNull("Num"))
    if (auto* label = n->Get<platform::Label>())
      label->SetText(ceng > 0 ? std::to_string(ceng) : "");
}

// Only the hero's own buffs: an enemy's debuff cast by the hero would come back on resume in
// the hero's bar and share its id's entry with the hero's own buff.
bool Buff::Persisted() const {
  const Attribute* owner = user();
  return ispre == 0 && owner && owner->IsHero() && !carried_ && node() && node()->engine();
}

void Buff::WriteEntry() const {
  platform::Store& store = node()->engine()->store();
  Json doc = ReadEntries(store);
  // The hero's own records of this buff (a kept buff has no carrying enemy).
  Json undo = Json::array();
  for (const Modifier& m : user()->ModifierRecords().Of(Source()))
    undo.push_back(Json::array({m.stat, m.amount}));
  doc[std::to_string(id)] =
      Json{{"ceng", ceng}, {"type", type}, {"ico", ico}, {"att_num", att_num}, {"undo", undo}};
  store.SetString(kStoreKey, doc.dump());
}

void Buff::EraseEntry() const {
  if (!Persisted()) return;
  platform::Store& store = node()->engine()->store();
  Json doc = ReadEntries(store);
  if (!doc.contains(std::to_string(id))) return;
  doc.erase(std::to_string(id));
  store.SetString(kStoreKey, doc.dump());
}

void Buff::NegativeBuff(const Node* holder, int ntype) {
  // Ticks can end buffs and create new ones; walk what was there when the turn began.
  std::vector<platform::NodeHandle> ticking;
  for (Buff* b : List(holder))
    if (b->type == ntype) ticking.push_back(b->node()->Handle());
  for (const platform::NodeHandle& h : ticking)
    if (Node* n = h.Get())
      if (Buff* b = n->Get<Buff>()) b->AddCeng(1, 2);
}

void Buff::Clear(Node* holder) {
  for (Buff* b : List(holder)) {
    b->Markers(false);
    b->EraseEntry();
    b->Remove();
  }
}

void Buff::CacheBuffs(Node* holder, Attribute* use) {
  if (!holder || !holder->engine()) return;
  const Json doc = ReadEntries(holder->engine()->store());
  for (const auto& item : doc.items()) {
    const std::string& key = item.key();
    const Json& entry = item.value();
    if (!entry.is_object()) continue;
    int id = 0;
    try {
      id = std::stoi(key);
    } catch (const std::exception&) {
      continue;
    }
    auto num = [&](const char* k) {
      auto it = entry.find(k);
      return it != entry.end() && it->is_number() ? it->get<double>() : 0.0;
    };
    if (Find(holder, id)) continue;
    Node* icon = holder->engine()->Instantiate(kTemplate, holder);
    if (!icon) {
      platform::LogError(std::string("buff template missing: ") + kTemplate);
      return;
    }
    icon->SetName(key);
    Buff* b = icon->Get<Buff>();
    if (!b) b = icon->Add<Buff>();
    b->id = id;
    b->type = Trunc(num("type"));
    b->ceng = Trunc(num("ceng"));
    b->ico = Trunc(num("ico"));
    b->att_num = static_cast<float>(num("att_num"));
    b->SetUser(use);
    if (auto undo = entry.find("undo"); use && undo != entry.end() && undo->is_array())
      for (const Json& c : *undo)
        if (c.is_array() && c.size() == 2 && c[0].is_number() && c[1].is_number())
          use->RecordModifier(b->Source(), c[0].get<int>(), c[1].get<float>());
    b->ShowIcon();
    if (b->ceng <= 0) {
      b->EraseEntry();
      b->Remove();
      continue;
    }
    b->Markers(true);
    b->Refceng();
  }
}

}  // namespace battle
