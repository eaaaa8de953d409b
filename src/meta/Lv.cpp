// Level selection. Forms are built as locals before each co_await: g++ 12 miscompiles braced
// temporaries inside a co_await expression.
#include "meta/Lv.h"

#include <algorithm>
#include <limits>

#include "core/HomeMenu.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registrations.h"
#include "platform/Widgets.h"
#include "server/ServerAction.h"
#include "server/StaticServer.h"

namespace meta {

using core::StaticSave;
using core::Tool;
using platform::Engine;
using platform::Node;
using platform::Routine;
using server::ServerAction;
using server::StaticServer;

namespace {

constexpr platform::Color kWhite{255, 255, 255, 255};
const char* const kDiffNames[] = {"普通", "困难", "噩梦", "地狱"};

int SaveInt(const Json& save, const char* field, int fallback) {
  return StaticSave::ToInt(save.value(field, Json(fallback))).value_or(fallback);
}

int64_t SaveMoney(const Json& save) {
  const Json money = save.value("money", Json(0));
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

void CloseLoad() {
  if (Tool* tool = Tool::Instance) tool->CloseLoad();
}

int Clamp32(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, 0, std::numeric_limits<int>::max()));
}

// The selection's one entry in progress. It sits beside Tool, so that it ends with the scene and
// outlives the tiles (a list redraw replaces them).
class Entry : public platform::Component {
 public:
  static ServerAction* Of(Engine& engine) {
    Tool* tool = Tool::Instance;
    if (!tool || &tool->engine() != &engine) return nullptr;
    Entry* entry = tool->node()->Get<Entry>();
    return &(entry ? entry : tool->node()->Add<Entry>())->action;
  }
  ServerAction action{*this};
};

int RunMode(Engine& e) {
  return StaticSave::ToInt(Json(e.store().GetString("runlv_type"))).value_or(0);
}

Routine EntryCheck(Engine* e, const ServerAction* action, int realmtype, std::string tile_id) {
  Tool::Instance->OpenLoad();
  platform::FormFields form = {{"username", e->store().GetString("username")},
                               {"type", std::to_string(realmtype)}};
  platform::HttpReply reply = co_await action->Post("secretrealmcs", std::move(form));
  platform::LogDebug("secretrealmcs: " + reply.body);
  const std::vector<std::string> f = StaticServer::Split(reply.body, '_');
  if (reply.network_error || f.size() != 2) {
    NoText("网络连接错误");
    CloseLoad();
    co_return;
  }
  if (f[0] == "2") {
    Lv::LvRun(*e, tile_id);
    co_return;
  }
  const std::optional<int64_t> n = StaticServer::ToInt(f[1]);
  Node* panel = SceneNode(*e, "MansoryPay");
  if (!n || !panel) {
    CloseLoad();
    co_return;
  }
  const Lv::Prices prices = Lv::RealmPrices(realmtype, *n);
  panel->SetShown(true);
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
  CloseLoad();
}

// Gold is taken before the entry is recorded and stays spent when recording fails; premium
// currency only ever changes by the server's answer.
Routine EntryPayment(Engine* e, const ServerAction* action, bool premium, int64_t price,
                     std::string tile_id) {
  platform::Store& store = e->store();
  Tool* tool = Tool::Instance;
  std::optional<Json> save = StaticSave::Read(store);
  if (!tool || !save) co_return;
  if (premium) {
    const std::string reason = "6_" + store.GetString("runlv_type");
    const platform::Pending<bool> debit = tool->UpMasonry(reason, Clamp32(price), 2);
    const bool paid = co_await debit;
    if (!paid) co_return;
  } else {
    const int64_t money = SaveMoney(*save);
    if (money < price) {
      tool->NoText("金币不足");
      co_return;
    }
    (*save)["money"] = money - price;
    StaticSave::Write(store, *save);
  }
  platform::FormFields form = {{"username", store.GetString("username")},
                               {"type", std::to_string(RunMode(*e))}};
  platform::HttpReply reply = co_await action->Post("secretrealmlvrun", std::move(form));
  platform::LogDebug("secretrealmlvrun: " + reply.body);
  if (reply.network_error) {
    NoText("网络连接错误");  // the entry stays paid
    co_return;
  }
  Lv::LvRun(*e, tile_id);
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
                                           {"PayGold", [](Lv& lv) { lv.RealmPay(); }}});
  return taps;
}

void Lv::OnTap() {
  Taps().Run(*this, type);
}

// A level or dungeon tile: a level starts at once, a dungeon asks the server for today's entries.
void Lv::Enter() {
  if (engine().store().GetString("runlv_type") == "1") {
    LvRun();
  } else {
    IsRealm(RunMode(engine()));
  }
}

void Lv::EnterRealm() {
  engine().store().SetString("runlv_type", "3");
  IsRealm(3);
}

void Lv::LvSelect(Engine& engine) {
  std::optional<Json> save = StaticSave::Read(engine.store());
  Node* panel = SceneNode(engine, "LvFl");
  if (!save || !panel) return;
  panel->SetShown(true);
  if (Node* realm = panel->Find("Btns/Image2")) realm->SetShown(SaveInt(*save, "diff", 1) > 1);
}

void Lv::ScGk(Engine& engine, int diff) {
  Tool* tool = Tool::Instance;
  std::optional<Json> save = StaticSave::Read(engine.store());
  Node* panel = SceneNode(engine, "Lv");
  Node* container = SceneNode(engine, "Lv/Bg/LvNum");
  if (!tool || !save || !panel || !container || !tool->levelJob) return;
  const Json& levels = tool->levelJob->value("1", Json::object());
  const int top_lv = SaveInt(*save, "lv", 1);
  const int top_diff = SaveInt(*save, "diff", 1);
  panel->SetShown(true);
  Tool::deleteDelGame(container);
  for (auto it = levels.begin(); it != levels.end(); ++it) {
    const std::string& k = it.key();
    Node* tile = tool->LoadByName("Home/Lv", container);
    if (!tile) return;
    tile->SetName(k);
    SetText(tile->Find("Num"), k);
    const int number = StaticSave::ToInt(Json(k)).value_or(0);
    if (number > top_lv && diff >= top_diff) continue;  // locked: as the template draws it
    Whiten(tile->Find("Num"));
    if (Lv* lv = tile->Get<Lv>()) {
      lv->id = k;
      lv->type = Taps().Named(engine, "Enter");
    }
  }
  engine.store().SetString("runlv_type", "1");
  engine.store().SetInt("runlv_diff", diff);
  if (top_diff > 1) DiffSelect(engine, diff, "Lv/Diffs", top_diff, "LevelDiff");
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
  Node* container = SceneNode(engine, "Dungeons/LvNums");
  if (!panel || !container) return;
  const Json& dungeons = tool->levelJob->value("2", Json::object());
  const int top_lv = SaveInt(*save, "lv2", 1);
  const int top_diff = SaveInt(*save, "diff2", 1);
  panel->SetShown(true);
  Tool::deleteDelGame(container);
  for (auto it = dungeons.begin(); it != dungeons.end(); ++it) {
    const std::string& k = it.key();
    Node* tile = tool->LoadByName("Home/LvText", container);
    if (!tile) return;
    tile->SetName(k);
    const Json name = it.value().value("name", Json(""));
    SetText(tile->Find("Num"), name.is_string() ? name.get<std::string>() : name.dump());
    Node* picture = tile->Find("Image");
    auto* image = picture ? picture->Get<platform::Image>() : nullptr;
    if (image) image->SetSprite("Img/Bg/DunBg/" + k);
    const int number = StaticSave::ToInt(Json(k)).value_or(0);
    if (number > top_lv && diff >= top_diff) continue;
    Whiten(tile->Find("Num"));
    if (image) image->SetTint(kWhite);
    if (Lv* lv = tile->Get<Lv>()) {
      lv->id = k;
      lv->type = Taps().Named(engine, "Enter");
    }
  }
  engine.store().SetString("runlv_type", "2");
  engine.store().SetInt("runlv_diff", diff);
  if (top_diff > 1) DiffSelect(engine, diff, "Dungeons/Diffs", top_diff, "DungeonDiff");
}

void Lv::DiffSelect(Engine& engine, int diff_num, const std::string& tr, int diff2,
                    const char* action) {
  Tool* tool = Tool::Instance;
  Node* container = SceneNode(engine, tr);
  if (!tool || !container) return;
  Tool::deleteDelGame(container);
  engine.store().SetInt("runlv_diff", diff_num);
  // Three buttons: the fourth difficulty is never offered.
  for (int d = 1; d <= 3; ++d) {
    Node* button = tool->LoadByName("Home/Diff", container);
    if (!button) return;
    button->SetName(std::to_string(d));
    SetText(button, kDiffNames[d - 1]);
    if (d > diff2) continue;
    Whiten(button);
    if (Lv* lv = button->Get<Lv>()) {
      lv->id = std::to_string(d);
      lv->type = Taps().Named(engine, action);
    }
    if (d == diff_num)
      if (auto* image = button->Get<platform::Image>()) image->SetSprite("Img/Bg/ButtonR");
  }
}

void Lv::SelectDiff() {
  const int difficulty = StaticSave::ToInt(Json(id)).value_or(1);
  if (Taps().Is(engine(), type, "DungeonDiff")) {
    Dungeons(engine(), difficulty);
  } else {
    ScGk(engine(), difficulty);
  }
}

Lv::Prices Lv::RealmPrices(int realmtype, int64_t n) {
  Prices p;
  if (realmtype == 3) {
    const int64_t c = std::max<int64_t>(n - 4, 1);
    p.masonry = 30 * c;
    // Entries 1-5 cost 20000 each, 6-10 40000, 11-15 60000, every later one 100000.
    p.gold = 20000 * std::min<int64_t>(c, 5) + 40000 * std::clamp<int64_t>(c - 5, 0, 5) +
             60000 * std::clamp<int64_t>(c - 10, 0, 5) + 100000 * std::max<int64_t>(c - 15, 0);
  } else {
    const int64_t a = n - 4;
    p.masonry = 30;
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

void Lv::LvRun(Engine& engine, const std::string& id) {
  platform::Store& store = engine.store();
  if (store.GetString("runlv_type") == "3") {
    // The secret realm always runs its one level at the first difficulty.
    store.SetString("runlv", "1");
    store.SetInt("runlv_diff", 1);
  } else {
    store.SetString("runlv", id);
  }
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
