#include "core/ListView.h"
#include "core/StaticSave.h"
#include "core/TalkSelect.h"
#include "core/Tool.h"
#include "items/Equip.h"
#include "items/ItemValue.h"
#include "items/ScreenCommit.h"
#include "items/StaticEquip.h"
#include "items/StaticSockets.h"
#include "items/TileText.h"
#include "platform/Engine.h"
#include "platform/Widgets.h"

namespace items {

using platform::Node;
using screen::Commit;
using screen::ScenePath;
using Service = StaticSockets::Service;

namespace {

constexpr const char* kPanel = "Equips/Hole";
// The receipt of a service paid in premium: set when the server accepts, cleared when the
// service is given, so a payment whose item changed meanwhile is still owed.
constexpr const char* kOwedService = "owed_socket_service";
constexpr const char* kActions[] = {"Box/Holes", "Box/Suit"};

// One service at a time, from the tap until it is given or refused: a second tap meanwhile
// (the same button or the other) would be asked and paid for again.
bool serving = false;
struct Serving {
  Serving() { serving = true; }
  ~Serving() { serving = false; }
  Serving(const Serving&) = delete;
  Serving& operator=(const Serving&) = delete;
};

void CloseDetail(platform::Engine& engine) {
  if (Node* detail = ScenePath(engine, "Equips/EquDes")) engine.Panels().Close(*detail);
}

// The service panel for backpack tile `tile`: its entries to choose from, what it costs.
void Describe(Equip& tile, Node& panel) {
  const core::Tool* tool = core::Tool::Instance;
  std::optional<Json> save = core::StaticSave::Read(tile.engine().store());
  Node* center = panel.Find("Box/Center");
  auto* lines = center ? center->Get<core::ListView>() : nullptr;
  if (!tool || !tool->equipJob || !save || !lines) return;
  const Json& templ = Member(Member(*tool->equipJob, "1"), KeyOf(Member(tile.eq, "id")));
  const int num_type = IdOf(Member(templ, "num_type"));
  const std::string base = num_type == 2 ? "基础防御" : num_type == 3 ? "基础生命" : "基础攻击";
  std::vector<std::pair<int, std::string>> entries;
  for (const auto& [code, value] : Member(tile.eq, "extra").items())
    entries.emplace_back(IdOf(Json(code)),
                         StaticEquip::GetTypeText(
                             IdOf(Json(code)), value.is_number() ? value.get<double>() : 0, base));
  lines->Bind(static_cast<int>(entries.size()), [entries](Node& line, int i) {
    SetLabel(line.Find("Text"), entries[i].second);
    if (Equip* e = line.Get<Equip>()) e->num = entries[i].first;
  });
  // The chosen entry reads red, the others white.
  lines->mark = [](Node& line, bool chosen) {
    if (auto* label = line.GetInChildren<platform::Label>())
      label->SetColor(chosen ? platform::Color{255, 64, 64, 255} : platform::Color{});
  };
  const Json& hole = Member(tile.eq, "hole");
  const Json& name = Member(templ, "name");
  SetLabel(panel.Find("Box/Name"),
           (name.is_string() ? name.get<std::string>() : "") +
               (hole.is_object() ? "（" + std::to_string(hole.size()) + "孔）" : ""));
  SetLabel(panel.Find("Box/Holes/Text"), hole.is_object() ? "重新打孔" : "打孔");
  const bool free = StaticSockets::ServiceFree(*save);
  SetLabel(panel.Find("Box/Text"),
           free ? core::Tool::GetColor(5, "我可以免费为你镶嵌或者融合一次。")
                : "打孔：头盔、主手、副手、胸甲；融合：给装备融合的能力。都要换掉一条属性。");
  SetLabel(panel.Find("Box/Masonry/Num"),
           free ? "0" : std::to_string(StaticSockets::kServicePrice));
  for (const char* path : kActions)
    if (Node* n = panel.Find(path))
      if (Equip* action = n->Get<Equip>()) {
        action->equipClass = tile.node()->Handle();
        action->num = 0;  // no entry chosen yet
      }
}

}  // namespace

void Equip::OpenService() {
  Equip* tile = Tile();
  Node* panel = ScenePath(engine(), kPanel);
  if (!tile || !panel) return;
  CloseDetail(engine());
  engine().Panels().Open(*panel);
  Describe(*tile, *panel);
}

void Equip::ServicePick() {
  Node* panel = ScenePath(engine(), kPanel);
  Node* center = panel ? panel->Find("Box/Center") : nullptr;
  auto* lines = center ? center->Get<core::ListView>() : nullptr;
  if (!lines) return;
  lines->Select(lines->IndexOf(*node()));
  for (const char* path : kActions)
    if (Node* n = panel->Find(path))
      if (Equip* action = n->Get<Equip>()) action->num = num;
}

platform::Routine Equip::ServiceRun() {
  Equip* tile = Tile();
  core::Tool* tool = core::Tool::Instance;
  platform::Store& store = engine().store();
  std::optional<Json> save = core::StaticSave::Read(store);
  if (!tile || !tool || !tool->equipJob || !save) co_return;
  if (serving) {
    tool->NoText("请稍候");
    co_return;
  }
  const Serving one;
  const int index = tile->num;
  const Json shown = tile->eq;
  const Service service = use == 2 ? Service::kSuit : Service::kSockets;
  const std::string entry = num != 0 ? std::to_string(num) : "";
  if (std::string why =
          StaticSockets::ServiceRefusal(*save, index, shown, service, entry, *tool->equipJob);
      !why.empty()) {
    tool->NoText(why);
    co_return;
  }
  // A payment owed from before pays for this one.
  if (!store.HasKey(kOwedService)) {
    const bool free = StaticSockets::ServiceFree(*save);
    const std::string what = service == Service::kSuit ? "融合" : "打孔";
    const platform::Pending<bool> asked = core::TalkSelect::Ask(
        *this, free ? "免费" + what + "一次，确定吗？"
                    : what + "需消耗" + std::to_string(StaticSockets::kServicePrice) + "砖石");
    if (!co_await asked) co_return;
    if (!free) {
      const platform::Pending<bool> paid =
          tool->UpMasonry("5_3", StaticSockets::kServicePrice, 2, kOwedService);
      if (!co_await paid) co_return;
    }
  }
  const int roll = tool->GetRandom(0, 99);
  const StaticSockets::Outcome o = Commit(engine(), [&](Json& doc, const Json& table) {
    return StaticSockets::Replace(doc, index, shown, service, entry, roll, table);
  });
  if (!o.done) {
    if (store.HasKey(kOwedService))
      tool->NoText("装备已变动，已付的砖石记录在案，下次代劳不再收费");
    co_return;
  }
  store.DeleteKey(kOwedService);
  screen::Redraw();
  // The redraw made the page's tiles anew: the item's own shows the changed record.
  Node* now = ScenePath(engine(), "Equips/Bottom/Backs/" + std::to_string(index));
  Node* panel = ScenePath(engine(), kPanel);
  if (Equip* shown_now = now ? now->Get<Equip>() : nullptr; shown_now && panel)
    Describe(*shown_now, *panel);
}

}  // namespace items
