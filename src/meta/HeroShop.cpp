// The home skill shop: run skills bought level by level with gold, from today's offers.
#include <string>

#include "core/ListView.h"
#include "meta/Hero.h"
#include "meta/HeroKit.h"

namespace meta {

using core::StaticSave;
using core::Tool;
using hero_kit::Int;
using hero_kit::Say;
using hero_kit::SceneNode;
using hero_kit::SetText;
using platform::Engine;
using platform::Node;

namespace {

constexpr int64_t kRefreshStep = 50;

Json Offers(const platform::Store& store) {
  return StaticSave::ParseValue("shop_skill", store.GetString("shop_skill"), Json::object());
}

// Today's refresh price; the daily refresh sets it to 0, which means the first price.
int64_t RefreshPrice(const platform::Store& store) {
  const int64_t price = store.GetInt("shop_money");
  return price > 0 ? price : kRefreshStep;
}

int SkillLevel(const Json& save, const std::string& skill) {
  return static_cast<int>(Int(save.value("sk", Json::object()), skill.c_str()));
}

// The offer of `skill` as the store and the save hold them now: its price and the levels.
struct Offer {
  int64_t price = 0;
  int level = 0;
  int max_lv = 0;
};

std::optional<Offer> OfferOf(const Json& offers, const Json& save, const std::string& skill) {
  const Json* row = hero_kit::TableRow("skill", skill);
  if (!row || !offers.contains(skill)) return std::nullopt;
  Offer o;
  o.level = SkillLevel(save, skill);
  o.max_lv = static_cast<int>(Int(*row, "max_lv", 1));
  o.price = Hero::SkillPrice(hero_kit::Num(offers[skill]), o.max_lv, o.level);
  return o;
}

}  // namespace

int64_t Hero::SkillPrice(int64_t base, int max_lv, int k) {
  const int64_t b = max_lv == 1 ? 3 * base : max_lv == 5 ? 2 * base : base;
  return b + b * k;
}

void Hero::GetShop(Engine& engine) {
  platform::Store& store = engine.store();
  std::optional<Json> save = StaticSave::Read(store);
  Node* shop = SceneNode(engine, "SkillShop");
  Node* list_node = shop ? shop->Find("Skill/SelectShop/List") : nullptr;
  auto* list = list_node ? list_node->Get<core::ListView>() : nullptr;
  if (!save || !list) return;
  engine.Panels().Open(*shop);
  const Json offers = Offers(store);
  Json shown = Json::array();
  for (const auto& [skill, base] : offers.items()) {
    const Json* row = hero_kit::TableRow("skill", skill);
    const std::optional<Offer> o = OfferOf(offers, *save, skill);
    if (!row || !o) continue;
    const char* kind = Int(*row, "type") == 2 ? "(被动)" : "(主动)";
    shown.push_back(
        {{"id", skill},
         {"ico", hero_kit::Text(row->value("ico", Json(0)))},
         {"name", hero_kit::Text(row->value("name", Json(""))) + "(" + std::to_string(o->level) +
                      "/" + std::to_string(o->max_lv) + ")" + kind},
         {"des", skill_text ? skill_text(skill, o->level + 1) : ""},
         {"price", o->price}});
  }
  list->Bind(std::move(shown), [](Node& tile, const Json& offer, int) {
    if (Node* icon = tile.Find("Icon"))
      if (auto* image = icon->Get<platform::Image>())
        image->SetSprite("Img/Bg/ico/" + offer["ico"].get<std::string>());
    SetText(&tile, "Name", offer["name"].get<std::string>());
    SetText(&tile, "Des", offer["des"].get<std::string>());
    SetText(&tile, "Btn/Money", std::to_string(offer["price"].get<int64_t>()));
    Node* btn = tile.Find("Btn");
    if (Hero* buy = btn ? btn->Get<Hero>() : nullptr) {
      buy->id = offer["id"].get<std::string>();
      buy->num = offer["price"].get<int64_t>();
    }
  });
  store.SetInt("shop_money", RefreshPrice(store));
  SetText(shop, "Skill/SelectShop/Btn1/Text",
          "刷新(" + std::to_string(store.GetInt("shop_money")) + ")");
}

void Hero::RefShop() {
  platform::Store& store = engine().store();
  Tool* tool = Tool::Instance;
  std::optional<Json> save = StaticSave::Read(store);
  if (!tool || !save) return;
  const int64_t price = RefreshPrice(store);
  if (Int(*save, "money") < price) return Say("金币不足");
  Tool::AddMoney(*save, -price);
  StaticSave::Write(store, *save);
  hero_kit::RefTop();
  store.SetInt("shop_money", price + kRefreshStep);
  tool->RefShopSkill();
  GetShop(engine());
}

void Hero::PaySkill() {
  platform::Store& store = engine().store();
  std::optional<Json> save = StaticSave::Read(store);
  if (!save) return;
  if (id.empty()) return Say("请选择技能");
  Json offers = Offers(store);
  // The price is the offer's as it stands now, not as the tile was drawn.
  const std::optional<Offer> o = OfferOf(offers, *save, id);
  if (!o) return Say("请选择技能");
  if (Int(*save, "money") < o->price) return Say("金币不足");
  if (o->level >= o->max_lv) return Say("当前等级已到上限");
  (*save)["sk"][id] = o->level + 1;
  Tool::AddMoney(*save, -o->price);
  StaticSave::Write(store, *save);
  offers.erase(id);
  store.SetString("shop_skill", offers.dump());
  GetShop(engine());
  hero_kit::RefTop();
}

}  // namespace meta
