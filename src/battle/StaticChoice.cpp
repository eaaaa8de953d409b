#include "battle/StaticChoice.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "battle/AttRunLv.h"
#include "battle/BtnUp.h"
#include "battle/StaticEvent.h"
#include "battle/StaticReward.h"
#include "battle/TableValue.h"
#include "battle/User.h"
#include "core/ListView.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "items/Equip.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Store.h"
#include "platform/Widgets.h"

namespace battle {

using platform::Color;
using platform::Node;

namespace {

const char* const kSlots[] = {"Y1", "Y2", "Y3", "Y4"};
constexpr int kShopPrice = 50;
// No panel shows more entries than this; a kept panel with more was not written by the game.
constexpr size_t kPanelCap = 8;
// A refresh costs 5 more each time: far beyond any run's gold.
constexpr int64_t kShopPriceCap = 1'000'000;

AttRunLv& Run() {
  return *AttRunLv::Instance;
}
platform::Store& Store() {
  return Run().engine().store();
}
Node* Find(const std::string& path) {
  return Run().engine().Scene()->FindOrNull(path);
}
void Say(const std::string& text) {
  if (core::Tool* tool = core::Tool::Instance) tool->NoText(text);
}
int Diff() {
  return Store().GetInt32("runlv_diff");
}

void SetText(Node* root, const std::string& path, const std::string& text) {
  if (Node* n = root ? root->FindOrNull(path) : nullptr)
    if (auto* label = n->GetInChildren<platform::Label>()) label->SetText(text);
}
void SetPicture(Node* n, const std::string& sprite, Color tint = {255, 255, 255, 255}) {
  if (auto* image = n ? n->Get<platform::Image>() : nullptr) {
    image->SetSprite(sprite);
    image->SetTint(tint);
  }
}
void Tint(Node* n, Color tint) {
  if (auto* image = n ? n->Get<platform::Image>() : nullptr) image->SetTint(tint);
}

// Shows the choice map with one of its panels. The back key keeps it: the run waits for the choice.
void Open(const std::string& panel) {
  Node* map = Find("CenterMap");
  Node* shown = Find("CenterMap/" + panel);
  if (!map || !shown) return;
  shown->SetShown(true);
  Run().engine().Panels().Open(*map, platform::PanelStack::OnBack::kStays);
}

BtnUp* Button(const std::string& path) {
  Node* n = Find(path);
  return n ? n->Get<BtnUp>() : nullptr;
}
// A panel button shown or hidden; shown ones act on `slot` and carry no choice yet.
void Arm(const std::string& path, bool shown, Node* slot) {
  BtnUp* b = Button(path);
  if (!b) return;
  b->node()->SetShown(shown);
  b->tran = slot ? slot->Handle() : platform::NodeHandle();
  // The buttons outlive each opening of the panel; an old id left here would let confirm apply the
  // previous choice.
  b->id = 0;
  b->threetype = 0;
}

core::ListView* ListAt(const std::string& path) {
  Node* n = Find(path);
  return n ? n->Get<core::ListView>() : nullptr;
}

// A tile of a choice list made a choice, named by its id.
BtnUp* MakeChoice(Node& tile, const char* action, int id, int threetype, Node* slot) {
  BtnUp* b = tile.Get<BtnUp>();
  if (!b) return nullptr;
  tile.SetName(std::to_string(id));
  b->type = BtnUp::Taps().Named(b->engine(), action);
  b->id = id;
  b->threetype = threetype;
  if (slot) b->tran = slot->Handle();
  return b;
}

struct AttributeCard {
  const char* sprite;
  Color tint;
  const char* label;
  int num;  // before the difficulty factor
};
// Indexed by card id - 1. The same id is the attribute code Runqd passes to AddAttr, so the order
// must not change. Card 3 gives 20, or 60 at difficulty 2.
const AttributeCard kCards[] = {
    {"Img/Bg/Equip/4", {255, 255, 255, 255}, "攻击+", 1},
    {"Img/Bg/Equip/6", {255, 255, 255, 255}, "防御+", 1},
    {"Img/Bg/Equip/5", {255, 73, 73, 255}, "生命+", 20},
    {"Img/Bg/Equip/Head", {79, 91, 202, 255}, "魔法+", 20},
};

// A skill taken from a card or an upgrade entry; false when refused (nothing is charged).
bool TakeSkill(int id) {
  // Callers charge gold or close panels only after a true result, so a refusal leaves the choice
  // open.
  switch (Run().Skills().TakeSkill(id)) {
    case RunSkills::Take::kAdded:
    case RunSkills::Take::kLevelled:
      return true;
    case RunSkills::Take::kMaxed:
      Say("此技能已满级");
      return false;
    case RunSkills::Take::kFull:
      Say("可用技能数量已满");
      return false;
    case RunSkills::Take::kUnknown:
      return false;
  }
  return false;
}

// One drop of the run: its look, and a tap shows the material or artifact (count 1 or 2), or
// the item itself.
void DropTile(Node& back, const platform::Json& entry, const StaticReward::LootLook& look) {
  auto* eq = back.Get<items::Equip>();
  if (!eq) return;
  SetPicture(&back, look.frame);
  Node* image = back.FindOrNull("Image");
  SetPicture(image, look.picture);
  if (image) image->SetShown(true);
  SetText(&back, "Num", look.count);
  StaticReward::ShowName(back.FindOrNull("Name"), look);
  const int type = TableInt(entry.value("type", platform::Json(0)));
  eq->type = items::Equip::Taps().Named(eq->engine(), type == 2 ? "EqDetail" : "EqText");
  eq->num = TableInt(entry.value("id", platform::Json(0)));
  eq->use = type == 3 ? 2 : 1;
  if (type == 2) eq->eq = entry.value("equip", platform::Json::object());
}

// The slot a panel button acts on, by name; "" when none.
std::string SlotOf(const std::string& button) {
  BtnUp* b = Button(button);
  Node* slot = b ? b->tran.Get() : nullptr;
  return slot ? slot->Name() : "";
}

// The choices shown by a panel's list: its tiles' choice records.
platform::Json ListEntries(const std::string& list) {
  platform::Json out = platform::Json::array();
  Node* n = Find(list);
  if (!n) return out;
  for (const auto& child : n->Children())
    if (const BtnUp* b = child->Dying() ? nullptr : child->Get<BtnUp>())
      out.push_back({{"id", b->id}, {"kind", b->threetype}, {"price", b->num}});
  return out;
}

const platform::Json& Member(const platform::Json& obj, const char* key) {
  static const platform::Json none;
  if (!obj.is_object()) return none;
  auto it = obj.find(key);
  return it == obj.end() ? none : *it;
}

// The label's text is the only record of the current refresh price; without a label the starting
// price applies.
int64_t Price(Node* refresh) {
  Node* n = refresh ? refresh->FindOrNull("Num") : nullptr;
  auto* label = n ? n->Get<platform::Label>() : nullptr;
  return label ? TableInt(platform::Json(label->text())) : kShopPrice;
}

}  // namespace

void StaticChoice::ClosePanels() {
  Node* map = Find("CenterMap");
  if (!map) return;
  for (const auto& panel : map->Children()) panel->SetShown(false);
  Run().engine().Panels().Close(*map);
}

void StaticChoice::Continue(Node* slot) {
  Run().Calculation(slot, 0);
}

Node* StaticChoice::Hq(Node* slot, int type) {
  Open("BtnUp");
  const bool shop = type == 2;
  Arm("CenterMap/BtnUp/Btn", !shop, slot);
  Arm("CenterMap/BtnUp/Btn2", !shop, slot);
  Arm("CenterMap/BtnUp/Btn3", shop, nullptr);
  Arm("CenterMap/BtnUp/Btn4", shop, slot);
  Arm("CenterMap/BtnUp/Btn5", shop, slot);
  if (shop) SetText(Find("CenterMap/BtnUp/Btn4"), "Num", std::to_string(kShopPrice));
  return Find("CenterMap/BtnUp/Image");
}

void StaticChoice::Sxsx(BtnUp& tile) {
  tile.type = platform::TapKind::Nothing();
  Node* list = Hq(tile.node()->Parent(), 1);
  // Three of the four, in order: the card after the skipped one takes its place.
  const int skip = core::Tool::Instance->GetRandom(1, 5);
  std::vector<int> ids;
  for (int id = 1; id <= 4; ++id)
    if (id != skip) ids.push_back(id);
  AttributeCards(list, ids);
}

void StaticChoice::AttributeCards(Node* list, const std::vector<int>& ids) {
  auto* cards = list ? list->Get<core::ListView>() : nullptr;
  if (!cards) return;
  const int diff = Diff();
  cards->tile = "Run/BtnNum";
  cards->Bind(static_cast<int>(ids.size()), [ids, diff](Node& n, int i) {
    if (!MakeChoice(n, "SelectCard", ids[i], 1, nullptr)) return;
    const AttributeCard& c = kCards[ids[i] - 1];
    SetPicture(n.FindOrNull("Icon"), c.sprite, c.tint);
    SetText(&n, "Text", c.label + std::to_string(StaticEvent::DiffNum(c.num, diff)));
  });
}

void StaticChoice::Select(BtnUp& card, bool upgrade) {
  // An upgrade entry keeps its own dark ground, the chosen one a deep amber: their light
  // lettering stays readable on both.
  const Color dim = upgrade ? Color{36, 27, 18, 240} : Color{0, 0, 0, 94};
  const Color lit = upgrade ? Color{120, 78, 16, 255} : Color{185, 133, 57, 94};
  if (auto* list = card.node()->Parent()->Get<core::ListView>()) {
    list->mark = [dim, lit](Node& tile, bool chosen) { Tint(&tile, chosen ? lit : dim); };
    list->Select(list->IndexOf(*card.node()));
  }
  if (card.num > 0) {
    if (BtnUp* buy = Button("CenterMap/BtnUp/Btn3")) buy->tran = card.node()->Handle();
    return;
  }
  if (BtnUp* ok = Button(upgrade ? "CenterMap/SkillUps/Btns/Btn" : "CenterMap/BtnUp/Btn")) {
    ok->id = card.id;
    ok->threetype = card.threetype;
  }
}

void StaticChoice::Runqd(BtnUp& button) {
  if (button.id == 0) return Say("请选择");
  // A refused skill returns before anything is closed, so another card can be picked with the same
  // slot still armed.
  if (button.threetype == 2 && !TakeSkill(button.id)) return;
  if (button.threetype == 1 && button.id >= 1 && button.id <= 4)
    if (User* hero = Run().Hero())
      hero->AddAttr(button.id,
                    static_cast<float>(StaticEvent::DiffNum(kCards[button.id - 1].num, Diff())));
  Run().UserRef();
  ClosePanels();
  Continue(button.tran.Get());
}

void StaticChoice::CloseThis(BtnUp& button, bool paid) {
  if (paid) Store().AddInt("money", 20);
  ClosePanels();
  Continue(button.tran.Get());
}

void StaticChoice::RefShop(BtnUp& button) {
  const int64_t price = Price(button.node());
  const int64_t gold = Store().GetInt("money");
  if (gold < price) return Say("金币不足");
  Store().SetInt("money", gold - price);
  SetText(button.node(), "Num", std::to_string(price + 5));
  if (BtnUp* buy = Button("CenterMap/BtnUp/Btn3")) buy->tran = platform::NodeHandle();
  if (Node* list = Find("CenterMap/BtnUp/Image")) Run().Skills().OfferSkills(*list, 2, 1, 0, 2);
  Run().RefTop();
}

void StaticChoice::PayShop(BtnUp& button) {
  Node* n = button.tran.Get();
  // A card already being destroyed counts as no choice, so it cannot be bought a second time.
  BtnUp* card = n && !n->Dying() ? n->Get<BtnUp>() : nullptr;
  if (!card) return Say("请选择");
  const int64_t gold = Store().GetInt("money");
  if (gold < card->num) return Say("金币不足");
  // Comes before the charge, so a full bar or a maxed skill costs nothing.
  if (!TakeSkill(card->id)) return;
  Store().SetInt("money", gold - card->num);
  button.tran = platform::NodeHandle();
  card->node()->Destroy();
  Run().RefTop();
}

void StaticChoice::EventSelect(Node* slot, const std::vector<int>& ids) {
  Open("Event");
  core::ListView* list = ListAt("CenterMap/Event/Image");
  if (!list) return;
  const int diff = Diff();
  const platform::NodeHandle at = slot ? slot->Handle() : platform::NodeHandle();
  list->Bind(static_cast<int>(ids.size()), [ids, diff, at](Node& n, int i) {
    if (MakeChoice(n, "EventOption", ids[i], 0, at.Get()))
      SetText(&n, "Text", StaticEvent::EventText(ids[i], diff));
  });
}

void StaticChoice::SkillUps(Node* slot) {
  Open("SkillUps");
  Arm("CenterMap/SkillUps/Btns/Btn", true, slot);
  Arm("CenterMap/SkillUps/Btns/Btn2", true, slot);
  if (Node* list = Find("CenterMap/SkillUps/Image")) Run().Skills().UpgradeEntries(*list);
}

void StaticChoice::Transmit(BtnUp& tile) {
  AttRunLv& run = Run();
  Store().SetInt("special", 7);
  run.special = core::Tool::Instance->GetRandom(1, 7);
  Store().SetInt("special_kind", run.special);
  if (!StaticEvent::Special(run.special)) return;  // the tile stays for another try
  tile.type = platform::TapKind::Nothing();
  // Enemies, living or dying, and tiles still waiting keep their slot.
  for (const char* s : kSlots) {
    Node* slot = Find(s);
    if (!StaticEvent::SlotTaken(slot, tile.node())) StaticEvent::Dor(run.special, slot);
  }
}

void StaticChoice::AddJk(BtnUp& tile) {
  tile.type = platform::TapKind::Nothing();
  Store().AddInt("money", 50);
  Run().RefTop();
  Node* slot = tile.node()->Parent();
  if (User* hero = Run().Hero())
    if (Node* at = slot->FindOrNull("Btn/Text"))
      // Kind 8 shows the text as it is, its own colour included.
      hero->GetAttText("Run/FloatText", at, "<color=#FFD61F>+50</color>", 8, 0.15f);
  Continue(slot);
}

void StaticChoice::OverEquip() {
  Node* panel = Find("GameOver/Equips");
  if (!panel) return;
  Run().engine().Panels().Open(*panel);
  for (const char* hidden : {"EquDes", "EqText"})
    if (Node* n = panel->FindOrNull(hidden)) n->SetShown(false);
  core::ListView* list = ListAt("GameOver/Equips/Bottom/Backs");
  const core::Tool& tool = *core::Tool::Instance;
  if (!list || !tool.equipJob) return;
  const platform::Json over =
      core::StaticSave::Value(Store(), "over_equip", platform::Json::array());
  std::vector<std::pair<platform::Json, StaticReward::LootLook>> drops;
  if (over.is_array())
    for (const platform::Json& entry : over)
      if (std::optional<StaticReward::LootLook> look = StaticReward::Look(*tool.equipJob, entry))
        drops.emplace_back(entry, std::move(*look));
  const int count = static_cast<int>(drops.size());
  list->Bind(count, [drops = std::move(drops)](Node& back, int i) {
    DropTile(back, drops[i].first, drops[i].second);
  });
}

platform::Json StaticChoice::OpenPanel() {
  Node* map = Find("CenterMap");
  if (!map || !map->Shown()) return nullptr;
  const auto shown = [](const std::string& path) {
    Node* n = Find(path);
    return n && n->Shown();
  };
  if (shown("CenterMap/BtnUp")) {
    const bool shop = shown("CenterMap/BtnUp/Btn4");
    platform::Json panel = {{"name", "BtnUp"},
                            {"slot", SlotOf(shop ? "CenterMap/BtnUp/Btn5" : "CenterMap/BtnUp/Btn")},
                            {"shop", shop},
                            {"cards", ListEntries("CenterMap/BtnUp/Image")}};
    if (shop) panel["refresh"] = Price(Find("CenterMap/BtnUp/Btn4"));
    return panel;
  }
  if (shown("CenterMap/Event")) {
    platform::Json ids = platform::Json::array();
    for (const platform::Json& e : ListEntries("CenterMap/Event/Image")) ids.push_back(e["id"]);
    // Every option acts on the slot of the tile that opened the panel.
    const std::string slot = ids.empty() ? "" : SlotOf("CenterMap/Event/Image/" + ids[0].dump());
    return {{"name", "Event"}, {"slot", slot}, {"events", std::move(ids)}};
  }
  if (shown("CenterMap/SkillUps"))
    return {{"name", "SkillUps"}, {"slot", SlotOf("CenterMap/SkillUps/Btns/Btn")}};
  return nullptr;
}

void StaticChoice::Reopen(const platform::Json& panel) {
  const std::string slot_name = TableId(Member(panel, "slot"));
  const bool known_slot =
      std::find(std::begin(kSlots), std::end(kSlots), slot_name) != std::end(kSlots);
  Node* slot = known_slot ? Find(slot_name) : nullptr;
  const std::string name = TableId(Member(panel, "name"));
  const platform::Json& cards = Member(panel, "cards");
  const platform::Json& events = Member(panel, "events");
  if (!slot || (cards.is_array() && cards.size() > kPanelCap) ||
      (events.is_array() && events.size() > kPanelCap)) {
    platform::LogError("kept choice panel dropped: " + name);
    return;
  }
  if (name == "SkillUps") return SkillUps(slot);
  if (name == "Event") {
    std::vector<int> ids;
    for (const platform::Json& id : events.is_array() ? events : platform::Json::array())
      if (!StaticEvent::EventText(TableInt(id), 1).empty()) ids.push_back(TableInt(id));
    // The event panel has no close of its own: without an option it would hold the run.
    if (ids.empty()) {
      platform::LogError("kept event panel without options dropped");
      return;
    }
    return EventSelect(slot, ids);
  }
  if (name != "BtnUp") return;
  const bool shop = Member(panel, "shop").is_boolean() && Member(panel, "shop").get<bool>();
  Node* list = Hq(slot, shop ? 2 : 1);
  std::vector<int> attributes;
  std::vector<RunSkills::Offer> offers;
  for (const platform::Json& c : cards.is_array() ? cards : platform::Json::array()) {
    const int id = TableMemberInt(c, "id");
    if (TableMemberInt(c, "kind") == 1 && id >= 1 && id <= 4) attributes.push_back(id);
    if (TableMemberInt(c, "kind") == 2)
      offers.push_back({id, std::max(0, TableMemberInt(c, "price"))});
  }
  if (!attributes.empty()) {
    AttributeCards(list, attributes);
  } else if (list) {
    Run().Skills().ShowOffers(*list, offers);
  }
  if (shop)
    SetText(Find("CenterMap/BtnUp/Btn4"), "Num",
            std::to_string(
                std::clamp<int64_t>(TableMemberInt(panel, "refresh"), kShopPrice, kShopPriceCap)));
}

}  // namespace battle
