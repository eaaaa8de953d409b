#include "battle/Buff.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "battle/SkillBook.h"
#include "battle/SkillHooks.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "platform/ChildList.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registrations.h"
#include "platform/Widgets.h"

namespace battle {

using platform::Node;

namespace {

// Converting a double outside the int range is undefined, so the value is clamped first: 3.9 gives
// 3, -3.9 gives -3, 1e12 gives the largest int and NaN gives 0.
int Trunc(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(v, static_cast<double>(std::numeric_limits<int>::min()),
                                     static_cast<double>(std::numeric_limits<int>::max())));
}

// The sum is made in 64 bits and then clamped, so a huge stack stays at the largest int and
// doesn't wrap to a negative count, which would end the buff.
int AddLayers(int ceng, int64_t num) {
  return static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(ceng) + num,
                                              std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max()));
}

// The entries as last read or written, with the text they came from.
struct KeptEntries {
  std::string text;
  Json doc;
};

KeptEntries& Kept() {
  static KeptEntries kept;
  return kept;
}

// Buffs refresh their entries every turn: the text is parsed again only when it changed.
Json& ReadEntries(const platform::Store& store) {
  KeptEntries& kept = Kept();
  if (kept.doc.is_null() || !store.TextEquals(Buff::kStoreKey, kept.text)) {
    kept.text = store.GetString(Buff::kStoreKey);
    kept.doc = core::StaticSave::ParseValue(Buff::kStoreKey, kept.text, Json::object());
  }
  return kept.doc;
}

// Writes the kept entries (changed in place since ReadEntries) back to the store.
void SaveEntries(platform::Store& store) {
  KeptEntries& kept = Kept();
  platform::DumpInto(kept.doc, kept.text);
  store.SetString(Buff::kStoreKey, kept.text);
}

}  // namespace

// The handle is resolved on each call because the unit can leave the scene before the buff ends;
// callers must expect null.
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

// Skipping ended buffs lets the same id be created anew in the frame in which its old icon is
// still being removed.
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

namespace {

// Rows place icons of several sizes (the hero's, an enemy's, a companion's small ones): the layer
// count sits in the corner of the icon it belongs to, never below it.
void FitCount(Node& icon, const Node& row) {
  const auto* grid = row.Get<platform::Grid>();
  Node* count = icon.FindOrNull("Num");
  if (!grid || !count) return;
  const float h = std::min(24.0f, grid->cell_h * 0.6f);
  count->SetRect({0, grid->cell_h - h, grid->cell_w, h});
  if (auto* label = count->Get<platform::Label>())
    label->SetFontSize(static_cast<int>(std::min(18.0f, h * 0.8f)));
}

}  // namespace

Buff* Buff::BuffAdd(int id, int ico, int type, Node* tr, Attribute* enemy, Attribute* user,
                    int time_num, float num, float num_c, float num_e, int ispre) {
  if (!tr || !tr->engine()) return nullptr;
  if (Buff* existing = Find(tr, id)) {
    // A second copy would apply its start effect again, and the first of the two to end
    // would delete the other's store entry.
    if (SkillHooks::Layers(id) == BuffLayers::kStack)
      existing->AddCeng(Trunc(num), 1);
    else if (SkillHooks::Layers(id) != BuffLayers::kNone)
      existing->CengFull(time_num);
    return existing->gone_ ? nullptr : existing;
  }
  Node* icon = tr->engine()->Instantiate(kTemplate, tr);
  if (!icon) {
    platform::LogError(std::string("buff template missing: ") + kTemplate);
    return nullptr;
  }
  icon->SetName(std::to_string(id));
  FitCount(*icon, *tr);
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

void Buff::OnTap() {
  core::Tool* tool = core::Tool::Instance;
  if (!tool || gone_) return;
  const SkillDef* row = SkillBook::Current().Find(id);
  std::string text = row && !row->name.empty() ? row->name : "状态效果";
  text += type == 2 ? "（减益" : "（增益";
  if (ceng > 0) text += "，" + std::to_string(ceng) + "层";
  tool->NoText(text + "）");
}

void Buff::ShowIcon() {
  auto* img = node()->Get<platform::Image>();
  if (!img) return;
  const core::Tool* tool = core::Tool::Instance;
  // An index outside the loaded icon list falls back to a sprite path built from the number.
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
  // Owner and strengths are set before the start effect, since Apply() looks the owner up and
  // Markers() reads the att_num fields.
  SetUser(tuser);
  StartEffect(num, num_c);
  switch (SkillHooks::Layers(id)) {
    case BuffLayers::kStack:
      ceng = AddLayers(ceng, Trunc(num));
      break;
    case BuffLayers::kStackTime:
      ceng = AddLayers(ceng, time_num);
      break;
    case BuffLayers::kTimed:
      ceng = time_num;
      break;
    // No layers are added here, so such a buff ends below unless its start effect has set ceng
    // itself.
    case BuffLayers::kNone:
      break;
  }
  // No layers means no buff: it would otherwise sit with its effect until some later tick.
  if (ceng <= 0) {
    Die();
    return;
  }
  Refceng();
}

// instance_ is drawn per object, so the same id on two units gives two different sources.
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

// Markers are a separate step so that CacheBuffs() can set them again without repeating the stat
// changes of the start hook.
void Buff::StartEffect(float num, float num_c) {
  BuffContext start{*this, num, num_c};
  SkillHooks::BuffMoment(Hook::kBuffStart, start);
  Markers(true);
}

void Buff::Markers(bool on) {
  BuffContext markers{*this, att_num, att_num_c, on};
  SkillHooks::BuffMoment(Hook::kBuffMarkers, markers);
}

void Buff::CengEffect() {
  if (gone_) return;
  BuffContext tick{*this, att_num, att_num_c};
  SkillHooks::BuffMoment(Hook::kBuffTick, tick);
}

void Buff::AddCeng(int num, int ctype) {
  if (gone_) return;
  if (ctype == 1) {
    ceng = AddLayers(ceng, num);
  } else {
    // The effect comes before the layer is taken, so a buff with 1 layer left still acts one last
    // time.
    CengEffect();
    // The tick may have ended this buff already (its carrier died and its row was cleared).
    if (gone_) return;
    ceng = AddLayers(ceng, -static_cast<int64_t>(num));
  }
  if (ceng <= 0) {
    // Remove() drops the records without undoing them, so stat changes from the start effect stay
    // on the units.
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
  // Set before the hooks below run, so that one of them reaching this buff again cannot end it
  // twice.
  gone_ = true;
  EraseEntry();
  // Stat changes are undone before the end hook, which therefore sees the units without them.
  TakeBack();
  Markers(false);
  BuffContext end{*this, att_num, att_num_c};
  SkillHooks::BuffMoment(Hook::kBuffEnd, end);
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
  // Without a live hero as owner the buff neither writes nor erases an entry.
  return ispre == 0 && owner && owner->IsHero() && !carried_ && node() && node()->engine();
}

// A layer counting down every turn rewrites numbers of the entry in place, never its nodes:
// building the entry anew each turn was most of a turn's allocations. True when it changed.
bool Buff::PutEntry(Json& slot) const {
  const ModifierSource source = Source();
  const ModifierList& records = user()->ModifierRecords();
  size_t undo_size = 0;
  records.ForEachOf(source, [&undo_size](const Modifier&) { ++undo_size; });
  const bool shaped = slot.is_object() && slot.size() == 5 && slot.contains("ceng") &&
                      slot.contains("type") && slot.contains("ico") && slot.contains("att_num") &&
                      slot.contains("undo") && slot["undo"].is_array() &&
                      slot["undo"].size() == undo_size;
  if (!shaped) {
    Json undo = Json::array();
    records.ForEachOf(source, [&undo](const Modifier& m) {
      undo.push_back(Json::array({m.stat, m.amount}));
    });
    slot = {{"ceng", ceng}, {"type", type}, {"ico", ico}, {"att_num", att_num}, {"undo", undo}};
    return true;
  }
  bool changed = false;
  auto put = [&changed](Json& field, const Json& value) {
    if (field == value) return;
    field = value;
    changed = true;
  };
  put(slot["ceng"], ceng);
  put(slot["type"], type);
  put(slot["ico"], ico);
  put(slot["att_num"], att_num);
  Json& undo = slot["undo"];
  size_t i = 0;
  records.ForEachOf(source, [&](const Modifier& m) {
    Json& pair = undo[i++];
    if (pair.is_array() && pair.size() == 2) {
      put(pair[0], m.stat);
      put(pair[1], m.amount);
    } else {
      pair = Json::array({m.stat, m.amount});
      changed = true;
    }
  });
  return changed;
}

void Buff::WriteEntry() const {
  platform::Store& store = node()->engine()->store();
  if (PutEntry(ReadEntries(store)[std::to_string(id)])) SaveEntries(store);
}

void Buff::EraseEntry() const {
  if (!Persisted()) return;
  platform::Store& store = node()->engine()->store();
  Json& doc = ReadEntries(store);
  if (!doc.contains(std::to_string(id))) return;
  doc.erase(std::to_string(id));
  SaveEntries(store);
}

void Buff::NegativeBuff(const Node* holder, int ntype) {
  // Ticks can end buffs and create new ones; walk what was there when the turn began. A buff
  // ended meanwhile is only queued for removal, and AddCeng leaves it alone.
  for (Buff* b : platform::ChildList<Buff>(holder))
    if (b->type == ntype) b->AddCeng(1, 2);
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
  // Taken as a copy, because EraseEntry() and Refceng() in the loop may change the kept document.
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
    // Persisted() needs the owner, so it is set before EraseEntry() or Refceng() can run.
    b->SetUser(use);
    // The stored pairs are recorded under the new object's Source(), as the old instance number is
    // not kept; malformed pairs are skipped.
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

namespace {

Json Undo(const Attribute& unit, const ModifierSource& source) {
  Json undo = Json::array();
  for (const Modifier& m : unit.ModifierRecords().Of(source))
    undo.push_back(Json::array({m.stat, m.amount, m.id}));
  return undo;
}

// Gives a kept undo list back to `unit` under `source`: applied again on a unit built anew,
// only recorded on the hero, whose stats came back from the store with the change in them.
void Redo(const Json& undo, Attribute& unit, const ModifierSource& source, bool applied) {
  if (!undo.is_array() || undo.size() > Buff::kRowCap) return;
  for (const Json& c : undo) {
    if (!c.is_array() || c.size() != 3 || !c[0].is_number() || !c[1].is_number() ||
        !c[2].is_number())
      continue;
    const int code = Trunc(c[0].get<double>()), id = Trunc(c[2].get<double>());
    const float amount = c[1].get<float>();
    if (applied) {
      unit.RecordModifier(source, code, amount, id);
    } else {
      unit.AddModifier(source, code, amount, id);
    }
  }
}

}  // namespace

Json Buff::Entries(const Node* holder, const Attribute& carrier) {
  Json out = Json::array();
  for (const Buff* b : List(holder)) {
    Json entry = {{"id", b->id},
                  {"ceng", b->ceng},
                  {"type", b->type},
                  {"ico", b->ico},
                  {"ispre", b->ispre},
                  {"att_num", b->att_num},
                  {"att_num_c", b->att_num_c},
                  {"att_num_e", b->att_num_e},
                  {"undo", Undo(carrier, b->Source())}};
    // What a debuff's start gave its caster, when that is the hero.
    if (const Attribute* caster = b->user(); b->carried_ && caster && caster->IsHero())
      entry["undo_hero"] = Undo(*caster, b->Source());
    out.push_back(std::move(entry));
  }
  return out;
}

void Buff::Rebuild(Node* holder, const Json& entries, Attribute& carrier, Attribute* caster,
                   bool carried) {
  if (!holder || !holder->engine() || !entries.is_array()) return;
  size_t read = 0;
  for (const Json& entry : entries) {
    if (++read > kRowCap) break;
    if (!entry.is_object()) continue;
    auto num = [&](const char* k) {
      auto it = entry.find(k);
      return it != entry.end() && it->is_number() ? it->get<double>() : 0.0;
    };
    const int id = Trunc(num("id"));
    const int ceng = Trunc(num("ceng"));
    if (ceng <= 0 || Find(holder, id)) continue;
    Node* icon = holder->engine()->Instantiate(kTemplate, holder);
    if (!icon) {
      platform::LogError(std::string("buff template missing: ") + kTemplate);
      return;
    }
    icon->SetName(std::to_string(id));
    Buff* b = icon->Get<Buff>();
    if (!b) b = icon->Add<Buff>();
    b->id = id;
    b->ceng = ceng;
    b->type = Trunc(num("type"));
    b->ico = Trunc(num("ico"));
    b->ispre = Trunc(num("ispre"));
    b->att_num = static_cast<float>(num("att_num"));
    b->att_num_c = static_cast<float>(num("att_num_c"));
    b->att_num_e = static_cast<float>(num("att_num_e"));
    b->SetEnemy(carried ? &carrier : nullptr);
    b->SetUser(carried ? caster : &carrier);
    if (auto undo = entry.find("undo"); undo != entry.end())
      Redo(*undo, carrier, b->Source(), false);
    if (auto undo = entry.find("undo_hero");
        carried && caster && caster->IsHero() && undo != entry.end())
      Redo(*undo, *caster, b->Source(), true);
    b->ShowIcon();
    b->Markers(true);
    b->Refceng();
  }
}

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<Buff>("Buff");
}  // namespace

}  // namespace battle
