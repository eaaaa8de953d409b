// Level selection. Forms are built as locals before each co_await: g++ 12 miscompiles braced
// temporaries inside a co_await expression.
#include "meta/Lv.h"

#include <algorithm>
#include <limits>

#include "core/HomeMenu.h"
#include "core/ListView.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registrations.h"
#include "platform/Widgets.h"
#include "server/ServerAction.h"
#include "server/StaticRefusals.h"
#include "server/StaticServer.h"

namespace meta {

using core::StaticSave;
using core::Tool;
using platform::Engine;
using platform::Node;
using platform::Routine;
using server::Exchange;
using server::ServerAction;
using server::StaticRefusals;
using server::StaticServer;

namespace {

constexpr platform::Color kWhite{255, 255, 255, 255};
const char* const kDiffNames[] = {"普通", "困难", "噩梦", "地狱"};

int SaveInt(const Json& save, const char* field, int fallback) {
  // The fallback serves twice: for a missing field and for one that cannot be read as an integer.
  return StaticSave::ToInt(save.value(field, Json(fallback))).value_or(fallback);
}

int64_t SaveMoney(const Json& save) {
  const Json money = save.value("money", Json(0));
  // Integers are read at 64 bits directly; only other forms of the amount go through ToInt, and an
  // unreadable one counts as 0.
  if (money.is_number_integer()) return money.get<int64_t>();
  return StaticSave::ToInt(money).value_or(0);
}

void Whiten(Node* at) {
  if (!at) return;
  if (auto* label = at->GetInChildren<platform::Label>()) label->SetColor(kWhite);
}

void SetText(Node* at, const std::string& text) {
  if (!at) return;
  if (auto* label = at->GetInChildren<platform::Label>()) label->SetText(text);
}

Node* SceneNode(Engine& engine, const std::string& path) {
  Node* scene = engine.Scene();
  return scene ? scene->Find(path) : nullptr;
}

void NoText(const std::string& text) {
  if (Tool* tool = Tool::Instance) tool->NoText(text);
}

core::ListView* List(Engine& engine, const std::string& path) {
  Node* n = SceneNode(engine, path);
  return n ? n->Get<core::ListView>() : nullptr;
}

// A table's rows as records {"id": key, "row": value}, in the table's order.
Json Rows(const Json& table) {
  Json rows = Json::array();
  for (auto it = table.begin(); it != table.end(); ++it)
    rows.push_back({{"id", it.key()}, {"row", it.value()}});
  return rows;
}

// Which levels of a list are open at the difficulty shown.
struct Lock {
  int top_lv = 1;    // the highest level reached
  int top_diff = 1;  // at this difficulty
  int diff = 1;
  bool Open(const std::string& id) const {
    return StaticSave::ToInt(Json(id)).value_or(0) <= top_lv || diff < top_diff;
  }
};

// A locked level or dungeon keeps the template's grey; its tap says what opens it.
void Locked(Node& tile, const std::string& id, const char* kind) {
  if (Lv* lv = tile.Get<Lv>()) {
    lv->id = id;
    lv->type = Lv::Taps().Named(lv->engine(), kind);
  }
}

// What opens level or dungeon `id`: the one before it, cleared.
void SayLocked(const Lv& lv, bool dungeon) {
  Tool* tool = Tool::Instance;
  if (!tool) return;
  const int before = StaticSave::ToInt(Json(lv.id)).value_or(1) - 1;
  tool->NoText(dungeon ? "通关第" + std::to_string(before) + "个地下城后解锁"
                       : "通关第" + std::to_string(before) + "关后解锁");
}

// An open level or dungeon: white, and its tap runs it.
void Unlock(Node& tile, const std::string& id) {
  Whiten(tile.Find("Num"));
  if (Lv* lv = tile.Get<Lv>()) {
    lv->id = id;
    lv->type = Lv::Taps().Named(lv->engine(), "Enter");
  }
}

int Clamp32(int64_t v) {
  // UpMasonry takes an int while prices are 64-bit. Limiting the value first keeps a huge price
  // from wrapping to a small or negative one.
  return static_cast<int>(std::clamp<int64_t>(v, 0, std::numeric_limits<int>::max()));
}

// The selection's one entry in progress. It sits beside Tool, so that it ends with the scene and
// outlives the tiles (a list redraw replaces them).
class Entry : public platform::Component {
 public:
  static ServerAction* Of(Engine& engine) {
    Tool* tool = Tool::Instance;
    // A Tool that belongs to another engine is refused, so an entry is not attached to the wrong
    // scene. Callers must handle the null.
    if (!tool || &tool->engine() != &engine) return nullptr;
    Entry* entry = tool->node()->Get<Entry>();
    // Created on first use and then reused, so the check and the payment share one action.
    return &(entry ? entry : tool->node()->Add<Entry>())->action;
  }
  ServerAction action{*this};
};

int RunMode(Engine& e) {
  return StaticSave::ToInt(Json(e.store().GetString("runlv_type"))).value_or(0);
}

// An entry paid for and not yet recorded, because its panel was left before the answers came or
// the recording failed, is owed: the next entry of that mode is recorded without paying again.
std::string OwedEntry(int run_mode) {
  return "owed_entry_" + std::to_string(run_mode);
}

Exchange RecordEntry(Engine& e, const ServerAction* action, int run_mode) {
  platform::FormFields form = {{"username", e.store().GetString("username")},
                               {"type", std::to_string(run_mode)}};
  return action->Post("secretrealmlvrun", std::move(form));
}

void EntryRecorded(Engine& e, const platform::HttpReply& reply, int run_mode,
                   const std::string& tile_id) {
  platform::LogDebug("secretrealmlvrun: " + reply.body);
  if (reply.network_error) return;  // the entry stays owed; the exchange said why
  if (StaticServer::Busy(reply)) {  // nothing was recorded: the entry stays owed
    NoText(StaticRefusals::TextOf("secretrealmlvrun", reply));
    return;
  }
  e.store().DeleteKey(OwedEntry(run_mode));
  Lv::LvRun(e, tile_id);
}

Routine EntryCheck(Engine* e, const ServerAction* action, int realmtype, std::string tile_id) {
  platform::FormFields form = {{"username", e->store().GetString("username")},
                               {"type", std::to_string(realmtype)}};
  platform::HttpReply reply = co_await action->Post("secretrealmcs", std::move(form));
  platform::LogDebug("secretrealmcs: " + reply.body);
  const std::vector<std::string> f = StaticServer::Split(reply.body, '_');
  if (!StaticServer::Accepted(reply) || f.size() != 2) {
    NoText(StaticRefusals::TextOf("secretrealmcs", reply));
    co_return;
  }
  if (f[0] == "2") {
    Lv::LvRun(*e, tile_id);
    co_return;
  }
  if (e->store().HasKey(OwedEntry(realmtype))) {
    const platform::HttpReply recorded = co_await RecordEntry(*e, action, realmtype);
    EntryRecorded(*e, recorded, realmtype, tile_id);
    co_return;
  }
  const std::optional<int64_t> n = StaticServer::ToInt(f[1]);
  Node* panel = SceneNode(*e, "MansoryPay");
  if (!n || !panel) co_return;
  const Lv::Prices prices = Lv::RealmPrices(realmtype, *n);
  e->Panels().Open(*panel);
  const std::pair<const char*, int64_t> buttons[] = {{"Btns/M1", prices.masonry},
                                                     {"Btns/M2", prices.gold}};
  for (auto [path, price] : buttons) {
    Node* button = panel->Find(path);
    Lv* pay = button ? button->Get<Lv>() : nullptr;
    if (!pay) continue;
    pay->id = tile_id;  // the pay buttons act for the tile that asked, at these prices
    pay->num = price;
    SetText(button->FindOrNull("Num"), std::to_string(price));
  }
}

// Premium currency only ever changes by the server's answer; gold is taken on the device. Either
// way the entry is owed from then until it is recorded.
Routine EntryPayment(Engine* e, const ServerAction* action, bool premium, int64_t price,
                     std::string tile_id) {
  platform::Store& store = e->store();
  Tool* tool = Tool::Instance;
  std::optional<Json> save = StaticSave::Read(store);
  if (!tool || !save) co_return;
  const int run_mode = RunMode(*e);
  const std::string owed = OwedEntry(run_mode);
  if (premium && !store.HasKey(owed)) {
    const std::string reason = "6_" + store.GetString("runlv_type");
    const platform::Pending<bool> debit = tool->UpMasonry(reason, Clamp32(price), 2, owed);
    const bool paid = co_await debit;
    if (!paid) co_return;
  } else if (!store.HasKey(owed)) {
    const int64_t money = SaveMoney(*save);
    if (money < price) {
      tool->NoText("金币不足");
      co_return;
    }
    (*save)["money"] = money - price;
    StaticSave::Write(store, *save);
    store.SetInt(owed, 1);
  }
  const platform::HttpReply recorded = co_await RecordEntry(*e, action, run_mode);
  EntryRecorded(*e, recorded, run_mode, tile_id);
}

}  // namespace

const platform::Fields& Lv::Declared() {
  static const platform::Fields fields = platform::Fields()
                                             .Kind("type", &Lv::type, Taps())
                                             .Add("id", &Lv::id, "")
                                             .Add("num", &Lv::num, 0);
  return fields;
}

platform::Actions<Lv>& Lv::Taps() {
  // Kind 0 is a locked tile or an inactive difficulty.
  static platform::Actions<Lv> taps("Lv", {{"Nothing", [](Lv&) {}},
                                           {"Enter", [](Lv& lv) { lv.Enter(); }},
                                           {"Levels", [](Lv& lv) { ScGk(lv.engine(), 1); }},
                                           {"Modes", [](Lv& lv) { LvSelect(lv.engine()); }},
                                           {"Dungeons", [](Lv& lv) { Dungeons(lv.engine(), 1); }},
                                           {"Realm", [](Lv& lv) { lv.EnterRealm(); }},
                                           {"DungeonDiff", [](Lv& lv) { lv.SelectDiff(); }},
                                           {"LevelDiff", [](Lv& lv) { lv.SelectDiff(); }},
                                           {"PayMasonry", [](Lv& lv) { lv.RealmPay(); }},
                                           {"PayGold", [](Lv& lv) { lv.RealmPay(); }},
                                           {"LockedLevel", [](Lv& lv) { SayLocked(lv, false); }},
                                           {"LockedDungeon", [](Lv& lv) { SayLocked(lv, true); }}});
  return taps;
}

void Lv::OnTap() {
  Taps().Run(*this, type);
}

// A level or dungeon tile: a level starts at once, a dungeon asks the server for today's entries.
void Lv::Enter() {
  // ScGk stores "1" and Dungeons stores "2" when they fill their panels, so this tells which panel
  // the tile is in.
  if (engine().store().GetString("runlv_type") == "1") {
    LvRun();
  } else {
    IsRealm(RunMode(engine()));
  }
}

void Lv::EnterRealm() {
  // Stored before the check because the payment and LvRun read the mode from the store later; the
  // number passed on only serves the check itself.
  engine().store().SetString("runlv_type", "3");
  IsRealm(3);
}

void Lv::LvSelect(Engine& engine) {
  std::optional<Json> save = StaticSave::Read(engine.store());
  Node* panel = SceneNode(engine, "LvFl");
  if (!save || !panel) return;
  engine.Panels().Open(*panel);
  if (Node* realm = panel->Find("Btns/Image2")) realm->SetShown(SaveInt(*save, "diff", 1) > 1);
}

void Lv::ScGk(Engine& engine, int diff) {
  Tool* tool = Tool::Instance;
  std::optional<Json> save = StaticSave::Read(engine.store());
  Node* panel = SceneNode(engine, "Lv");
  core::ListView* list = List(engine, "Lv/Bg/LvNum");
  if (!tool || !save || !panel || !list || !tool->levelJob) return;
  const Lock lock{SaveInt(*save, "lv", 1), SaveInt(*save, "diff", 1), diff};
  engine.Panels().Open(*panel);
  list->Bind(Rows(tool->levelJob->value("1", Json::object())),
             [lock](Node& tile, const Json& level, int) {
               const std::string id = level["id"].get<std::string>();
               tile.SetName(id);
               SetText(tile.Find("Num"), id);
               if (lock.Open(id))
                 Unlock(tile, id);
               else
                 Locked(tile, id, "LockedLevel");
             });
  engine.store().SetString("runlv_type", "1");
  engine.store().SetInt("runlv_diff", diff);
  if (lock.top_diff > 1) DiffSelect(engine, diff, "Lv/Diffs", lock.top_diff, "LevelDiff");
}

void Lv::Dungeons(Engine& engine, int diff) {
  Tool* tool = Tool::Instance;
  std::optional<Json> save = StaticSave::Read(engine.store());
  if (!tool || !save || !tool->levelJob) return;
  if (SaveInt(*save, "lv", 1) <= 3 && SaveInt(*save, "diff", 1) == 1) {
    tool->NoText("普通关卡第三关通关后解锁");
    return;
  }
  Node* panel = SceneNode(engine, "Dungeons");
  core::ListView* list = List(engine, "Dungeons/LvNums");
  if (!panel || !list) return;
  const Lock lock{SaveInt(*save, "lv2", 1), SaveInt(*save, "diff2", 1), diff};
  engine.Panels().Open(*panel);
  list->Bind(Rows(tool->levelJob->value("2", Json::object())),
             [lock](Node& tile, const Json& dungeon, int) {
               const std::string id = dungeon["id"].get<std::string>();
               tile.SetName(id);
               const Json name = dungeon["row"].value("name", Json(""));
               SetText(tile.Find("Num"), name.is_string() ? name.get<std::string>() : name.dump());
               Node* picture = tile.Find("Image");
               auto* image = picture ? picture->Get<platform::Image>() : nullptr;
               if (image) image->SetSprite("Img/Bg/DunBg/" + id);
               if (!lock.Open(id)) return Locked(tile, id, "LockedDungeon");
               Unlock(tile, id);
               if (image) image->SetTint(kWhite);
             });
  engine.store().SetString("runlv_type", "2");
  engine.store().SetInt("runlv_diff", diff);
  if (lock.top_diff > 1) DiffSelect(engine, diff, "Dungeons/Diffs", lock.top_diff, "DungeonDiff");
}

void Lv::DiffSelect(Engine& engine, int diff_num, const std::string& tr, int diff2,
                    const char* action) {
  core::ListView* list = List(engine, tr);
  if (!list) return;
  engine.store().SetInt("runlv_diff", diff_num);
  list->mark = [](Node& button, bool chosen) {
    if (auto* image = button.Get<platform::Image>())
      image->SetSprite(chosen ? "Img/Bg/ButtonR" : "Img/Bg/Button");
  };
  // Three buttons: the fourth difficulty is never offered.
  constexpr int kOffered = 3;
  list->Bind(kOffered, [diff2, action](Node& button, int i) {
    const int d = i + 1;
    button.SetName(std::to_string(d));
    SetText(&button, kDiffNames[i]);
    if (d > diff2) return;
    Whiten(&button);
    if (Lv* lv = button.Get<Lv>()) {
      lv->id = std::to_string(d);
      lv->type = Taps().Named(lv->engine(), action);
    }
  });
  if (diff_num >= 1 && diff_num <= std::min(diff2, kOffered)) list->Select(diff_num - 1);
}

void Lv::SelectDiff() {
  const int difficulty = StaticSave::ToInt(Json(id)).value_or(1);
  if (Taps().Is(engine(), type, "DungeonDiff")) {
    Dungeons(engine(), difficulty);
  } else {
    ScGk(engine(), difficulty);
  }
}

// Prices follow the server's count n, and the first four counts add nothing. The realm price is a
// running total over all steps up to n; the dungeon price is that of a single entry.
Lv::Prices Lv::RealmPrices(int realmtype, int64_t n) {
  Prices p;
  if (realmtype == 3) {
    // Never below 1, so the realm is not free at a low count. For n = 12, c is 8: 240 masonry, or
    // 5 x 20000 + 3 x 40000 = 220000 gold.
    const int64_t c = std::max<int64_t>(n - 4, 1);
    p.masonry = 30 * c;
    // Entries 1-5 cost 20000 each, 6-10 40000, 11-15 60000, every later one 100000.
    p.gold = 20000 * std::min<int64_t>(c, 5) + 40000 * std::clamp<int64_t>(c - 5, 0, 5) +
             60000 * std::clamp<int64_t>(c - 10, 0, 5) + 100000 * std::max<int64_t>(c - 15, 0);
  } else {
    const int64_t a = n - 4;
    p.masonry = 30;
    // In terms of n, the gold price is 20000 up to 19, 40000 up to 29, 60000 up to 39 and 100000
    // beyond; n = 20 gives a = 16 and so 40000.
    p.gold = a <= 15 ? 20000 : a <= 25 ? 40000 : a <= 35 ? 60000 : 100000;
  }
  return p;
}

void Lv::IsRealm(int realmtype) {
  if (ServerAction* entry = Entry::Of(engine()))
    entry->Start(EntryCheck(&engine(), entry, realmtype, id));
}

void Lv::RealmPay() {
  if (ServerAction* entry = Entry::Of(engine()))
    entry->Start(EntryPayment(&engine(), entry, Taps().Is(engine(), type, "PayMasonry"), num, id));
}

void Lv::LvRun() {
  LvRun(engine(), id);
}

// Static and given the id by value of its text, not a tile, so the server routines can start a run
// after the tapped tile is gone.
void Lv::LvRun(Engine& engine, const std::string& id) {
  platform::Store& store = engine.store();
  if (store.GetString("runlv_type") == "3") {
    // The secret realm always runs its one level at the first difficulty.
    store.SetString("runlv", "1");
    store.SetInt("runlv_diff", 1);
  } else {
    store.SetString("runlv", id);
  }
  // The keys must be in the store before the scene is loaded, as they are how the choice of level
  // and difficulty is passed on.
  store.SetInt("isrun", 0);
  engine.LoadScene("Att");
}

namespace {
// The home screen's adventure button opens the mode choice first.
[[maybe_unused]] const bool registered = platform::RegisterPanel<Lv>("Lv", [] {
  core::HomeMenu::Taps().Set("Adventure",
                             [](core::HomeMenu& menu) { Lv::LvSelect(menu.engine()); });
});
}  // namespace

}  // namespace meta
