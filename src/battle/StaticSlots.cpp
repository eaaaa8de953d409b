#include "battle/StaticSlots.h"

#include <algorithm>
#include <array>
#include <climits>

#include "battle/AttRunLv.h"
#include "battle/BtnUp.h"
#include "battle/Buff.h"
#include "battle/Enemy.h"
#include "battle/StaticChoice.h"
#include "battle/StaticRun.h"
#include "battle/TableValue.h"
#include "battle/User.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Widgets.h"

namespace battle {

using platform::Node;

namespace {

const char* const kSlots[] = {"Y1", "Y2", "Y3", "Y4"};
constexpr const char* kBoss = "Boss";

// The actions a slot's tile may have; "Nothing" is a tile used while its panel is open.
const std::array<const char*, 11> kTileActions = {
    "Nothing",   "OverBoss",   "LifePotion", "EnergyPotion", "AttributeCards", "FreeSkill",
    "SkillShop", "BossReward", "Event",      "Teleport",     "GoldMine"};
constexpr size_t kLabelCap = 64;
constexpr size_t kSpriteCap = 128;

const Json& Member(const Json& obj, const char* key) {
  static const Json none;
  if (!obj.is_object()) return none;
  auto it = obj.find(key);
  return it == obj.end() ? none : *it;
}

bool Flag(const Json& obj, const char* key) {
  const Json& v = Member(obj, key);
  return v.is_boolean() && v.get<bool>();
}

// Its skills' cooldowns left: skill id -> turns.
Json Cooldowns(const Enemy& e) {
  Json out = Json::object();
  for (const EnemySkill* s : e.SkillIcons())
    if (s->cooling > 0) out[std::to_string(s->id)] = s->cooling;
  return out;
}

Json EnemyEntry(const Enemy& e) {
  const Json& rec = e.enemyjob;
  return {{"id", TableId(Member(rec, "id"))},
          {"life", TableMemberInt(rec, "life")},
          {"att", TableMemberInt(rec, "att")},
          {"def", TableMemberInt(rec, "def")},
          {"gold", Member(rec, "gold").is_number() ? Member(rec, "gold") : Json(0)},
          {"boss", e.isboss},
          {"now", e.life},
          {"engaged", e.isAtt},
          {"dying", e.isoverdie == 1},
          {"debuffs", Buff::Entries(e.DeBuffRow(), e)},
          {"cooling", Cooldowns(e)}};
}

Json TileEntry(BtnUp& tile) {
  Node* btn = tile.node();
  Json entry = {{"action", BtnUp::Taps().Name(tile.engine(), tile.type)}};
  if (Node* text = btn->FindOrNull("Text"))
    if (auto* label = text->Get<platform::Label>()) entry["text"] = label->text();
  if (Node* icon = btn->FindOrNull("Icon"))
    if (auto* image = icon->Get<platform::Image>()) {
      const platform::Color c = image->tint();
      entry["icon"] = image->sprite();
      entry["tint"] = {c.r, c.g, c.b};
    }
  return entry;
}

Json SlotEntry(AttRunLv& run, const char* name) {
  // A shown enemy is alive or dying (a dead one is hidden by its death).
  if (Enemy* e = run.SlotEnemy(name);
      e && e->node()->Shown() && Member(e->enemyjob, "id") != Json())
    return {{"enemy", EnemyEntry(*e)}};
  Node* btn = run.engine().Scene()->FindOrNull(std::string(name) + "/Btn");
  BtnUp* tile = btn && btn->Shown() ? btn->Get<BtnUp>() : nullptr;
  return tile ? Json{{"tile", TileEntry(*tile)}} : Json::object();
}

// The kept enemy as the record it was placed with: the table's row with the scaled numbers
// kept; nothing when the id is no enemy of the table.
std::optional<Json> EnemyRecord(const Json& entry) {
  const std::string id = TableId(Member(entry, "id"));
  const Json& table = (*core::Tool::Instance->enemyJob)["enemy"];
  if (id.empty() || !table.contains(id) || TableMemberInt(entry, "life") <= 0) return std::nullopt;
  Json rec = Json::object();
  for (const char* key : {"life", "att", "def"}) rec[key] = TableMemberInt(entry, key);
  rec["gold"] = Member(entry, "gold").is_number() ? Member(entry, "gold").get<double>() : 0.0;
  for (const char* key : {"ico", "skill", "name"})
    if (table[id].contains(key)) rec[key] = table[id][key];
  rec["id"] = id;
  return rec;
}

bool RestoreEnemy(AttRunLv& run, const std::string& place, const Json& entry, int boss) {
  const std::optional<Json> rec = EnemyRecord(entry);
  if (!rec) return false;
  run.PlaceEnemy(*rec, place, boss);
  Enemy* e = run.SlotEnemy(place);
  if (!e) return false;
  e->life = std::clamp(TableMemberInt(entry, "now"), 0, e->GetMaxAttr(1));
  if (Flag(entry, "dying") || e->life <= 0) {
    // Its loot is already in the store: only the rest of its death is still to come.
    e->StartDeath();
    return true;
  }
  if (Flag(entry, "engaged")) e->AttRun(1);
  const Json& cooling = Member(entry, "cooling");
  for (EnemySkill* s : e->SkillIcons())
    if (const Json& turns = Member(cooling, std::to_string(s->id).c_str()); !turns.is_null())
      s->SetCooling(std::clamp(TableInt(turns), 0, s->cooling_time));
  Buff::Rebuild(e->DeBuffRow(), Member(entry, "debuffs"), *e, run.Hero(), true);
  e->UserRef();
  return true;
}

bool RestoreTile(AttRunLv& run, const std::string& slot, const Json& entry) {
  const std::string action = TableId(Member(entry, "action"));
  const auto known = std::find(kTileActions.begin(), kTileActions.end(), action);
  const std::string text = TableId(Member(entry, "text"));
  const std::string icon = TableId(Member(entry, "icon"));
  const Json& tint = Member(entry, "tint");
  if (known == kTileActions.end() || text.size() > kLabelCap || icon.size() > kSpriteCap ||
      !icon.starts_with("Img/") || !tint.is_array() || tint.size() != 3)
    return false;
  const auto channel = [&tint](size_t i) { return std::clamp(TableInt(tint[i]), 0, 255); };
  run.ShowTile(slot, {text, icon, channel(0), channel(1), channel(2), *known});
  return true;
}

bool RestoreSlot(AttRunLv& run, const std::string& slot, const Json& entry) {
  if (const Json& enemy = Member(entry, "enemy"); !enemy.is_null())
    return RestoreEnemy(run, slot, enemy, TableMemberInt(enemy, "boss") == 1 ? 1 : 0);
  if (const Json& tile = Member(entry, "tile"); !tile.is_null())
    return RestoreTile(run, slot, tile);
  return false;
}

}  // namespace

Json StaticSlots::Snapshot(AttRunLv& run) {
  Json doc = Json::object();
  for (const char* s : kSlots) doc[s] = SlotEntry(run, s);
  Json boss = {{"shown", run.BossShown()}, {"key", run.over_boss_key}};
  if (Enemy* e = run.BossEnemy(); e && run.BossShown() && e->node()->Shown())
    boss["enemy"] = EnemyEntry(*e);
  doc[kBoss] = std::move(boss);
  if (Json panel = StaticChoice::OpenPanel(); !panel.is_null()) doc["panel"] = std::move(panel);
  for (User* mer : run.Companions())
    if (mer->IsMercenary())
      doc["Mer"] = {{"life", mer->life},
                    {"neng", mer->neng},
                    {"wait", mer->mer_die_num},
                    {"buffs", Buff::Entries(mer->BuffRow(), *mer)}};
  return doc;
}

void StaticSlots::Save(AttRunLv& run) {
  platform::Store& store = run.engine().store();
  const std::string text = Snapshot(run).dump();
  if (!store.TextEquals(kStoreKey, text)) store.SetString(kStoreKey, text);
}

std::optional<Json> StaticSlots::Load(const platform::Store& store) {
  if (!store.HasKey(kStoreKey)) return std::nullopt;
  const std::string text = store.GetString(kStoreKey);
  std::optional<Json> doc = text.size() <= kTextCap ? core::StaticSave::Parse(text) : std::nullopt;
  if (!doc) platform::LogError("kept slots unreadable: the slots are refilled");
  return doc;
}

void StaticSlots::Restore(AttRunLv& run, const Json& kept, bool refill) {
  for (const char* s : kSlots) {
    const Json& entry = Member(kept, s);
    if (RestoreSlot(run, s, entry)) continue;
    if (!entry.empty()) platform::LogError(std::string("kept slot ") + s + " dropped: refilled");
    if (refill) run.AddSlotEnemy(s);
  }
  const Json& boss = Member(kept, kBoss);
  if (Flag(boss, "shown") && !Member(boss, "enemy").is_null()) {
    const Json& enemy = Member(boss, "enemy");
    const int kind = std::clamp(TableMemberInt(enemy, "boss"), 2, 3);
    if (RestoreEnemy(run, kBoss, enemy, kind)) {
      run.ShowSlots(false);
      if (Node* b = run.engine().Scene()->FindOrNull(kBoss)) b->SetShown(true);
      const std::string key = TableId(Member(boss, "key"));
      run.over_boss_key = key.size() <= 16 ? key : "";
    } else {
      platform::LogError("kept boss dropped");
    }
  }
  if (const Json& panel = Member(kept, "panel"); !panel.is_null()) StaticChoice::Reopen(panel);
}

void StaticSlots::RestoreMercenary(User& mer, const Json& kept) {
  const Json& entry = Member(kept, "Mer");
  if (!entry.is_object()) {
    mer.MerResume(INT_MAX);
    return;
  }
  if (const int wait = TableMemberInt(entry, "wait");
      wait > 0 || TableMemberInt(entry, "life") <= 0) {
    mer.MerResume(wait > 0 ? wait : INT_MAX);
    return;
  }
  mer.life = std::clamp(TableMemberInt(entry, "life"), 1, std::max(1, mer.GetMaxAttr(1)));
  mer.neng = std::clamp(TableMemberInt(entry, "neng"), 0, std::max(0, mer.GetMaxAttr(2)));
  Buff::Rebuild(mer.BuffRow(), Member(entry, "buffs"), mer, nullptr, false);
  mer.RefUser();
}

}  // namespace battle
