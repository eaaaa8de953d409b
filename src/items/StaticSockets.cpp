#include "items/StaticSockets.h"

#include "items/ItemValue.h"

namespace items {

namespace {

using Outcome = StaticSockets::Outcome;

Outcome Refused(std::string prompt) {
  return {false, std::move(prompt), Json()};
}

// The item at `where` when it is still the one the tile shows.
Json* Find(Json& doc, const StaticSockets::Where& where, const Json& shown) {
  if (where.ispos == 2) {
    Json& worn = doc[where.mer ? "mer_equip" : "equip"];
    const std::string slot = std::to_string(where.num);
    if (!worn.is_object() || !worn.contains(slot) || worn[slot] != shown) return nullptr;
    return &worn[slot];
  }
  Json& back = doc["back"];
  if (!back.is_array() || where.num < 0 || where.num >= static_cast<int>(back.size()) ||
      back[where.num] != shown)
    return nullptr;
  return &back[where.num];
}

Json& Materials(Json& doc) {
  if (!doc["ba"].is_object()) doc["ba"] = Json::object();
  return doc["ba"];
}

int Have(Json& doc, int material) {
  return IdOf(Member(Materials(doc), std::to_string(material)));
}

void Take(Json& doc, int material, int count) {
  Materials(doc)[std::to_string(material)] = Have(doc, material) - count;
}

const Json& Material(const Json& equip_table, int material) {
  return Member(Member(equip_table, "20000"), std::to_string(material));
}

std::string NameOf(const Json& equip_table, int material) {
  const Json& name = Member(Material(equip_table, material), "name");
  return name.is_string() ? name.get<std::string>() : std::to_string(material);
}

}  // namespace

Outcome StaticSockets::Fusion(Json& doc, const Where& where, const Json& shown, int material,
                              int use, const Json& equip_table) {
  Json* item = Find(doc, where, shown);
  if (!item) return Refused("该装备已变动");
  // A suit stone fuses, a gem or rune goes into a socket: nothing else fits either.
  const int kind = IdOf(Member(Material(equip_table, material), "type"));
  if ((use == 1 && (kind != 2 || !item->contains("suit"))) ||
      (use == 2 && (kind != 1 || !Member(*item, "hole").is_object())) || (use != 1 && use != 2))
    return Refused("该材料无法用于此装备");
  if (Have(doc, material) <= 0) return Refused("材料不足");
  if (use == 1) {
    (*item)["suit"] = std::to_string(material);
  } else {
    Json* empty = nullptr;
    for (auto& [key, value] : (*item)["hole"].items())
      if (!empty && KeyOf(value).empty()) empty = &value;
    if (!empty) return Refused("可镶嵌位置已满");
    *empty = std::to_string(material);
  }
  Take(doc, material, 1);
  return {true, "", *item};
}

Outcome StaticSockets::ResetSockets(Json& doc, const Where& where, const Json& shown,
                                    const Json& equip_table) {
  Json* item = Find(doc, where, shown);
  if (!item) return Refused("该装备已变动");
  if (!Member(*item, "hole").is_object()) return Refused("该装备没有孔");
  for (int gem : kResetCost)
    if (Have(doc, gem) < 1) return Refused(NameOf(equip_table, gem) + "不足");
  for (int gem : kResetCost) Take(doc, gem, 1);
  for (auto& [key, value] : (*item)["hole"].items()) value = "";
  return {true, "", *item};
}

Outcome StaticSockets::Combine(Json& doc, int material, const Json& equip_table) {
  if (TopGrade(material)) return Refused("该物品已到最高等级");
  if (material < 1 || material > 29 || Material(equip_table, material + 1).is_null())
    return Refused("该物品无法合成");
  if (Have(doc, material) <= 2) return Refused("材料不足");
  Take(doc, material, 3);
  Take(doc, material + 1, -1);
  return {true, "合成成功", Json()};
}

std::string StaticSockets::ServiceRefusal(const Json& doc, int index, const Json& shown,
                                          Service service, const std::string& entry,
                                          const Json& equip_table) {
  const Json& back = Member(doc, "back");
  const Json* item =
      back.is_array() && index >= 0 && index < static_cast<int>(back.size()) && back[index] == shown
          ? &back[index]
          : nullptr;
  if (!item) return "该装备已变动";
  const bool sockets = service == Service::kSockets;
  if (!sockets && item->contains("suit")) return "该装备已经有融合了";
  if (sockets) {
    const int slot =
        IdOf(Member(Member(Member(equip_table, "1"), KeyOf(Member(*item, "id"))), "type"));
    if (slot == 1 || slot == 3) return "嵌孔只有头盔 主手 副手 胸甲可以";
  }
  const bool needs_entry = !sockets || !Member(*item, "hole").is_object();
  if (needs_entry && (entry.empty() || !Member(*item, "extra").contains(entry)))
    return "请选择需要替换的属性";
  return "";
}

bool StaticSockets::ServiceFree(const Json& doc) {
  return IdOf(Member(doc, "wks")) <= 0;
}

int StaticSockets::SocketCount(int roll) {
  return roll <= 15 ? 4 : roll <= 40 ? 3 : roll <= 70 ? 2 : 1;
}

Outcome StaticSockets::Replace(Json& doc, int index, const Json& shown, Service service,
                               const std::string& entry, int roll, const Json& equip_table) {
  // Checked again: the backpack may have changed while the payment was on its way.
  if (std::string why = ServiceRefusal(doc, index, shown, service, entry, equip_table);
      !why.empty())
    return Refused(why);
  // The flag first: a new member of the document moves the others.
  if (ServiceFree(doc)) doc["wks"] = 1;
  Json& item = doc["back"][index];
  if (service == Service::kSuit) {
    item["suit"] = "";
    item["extra"].erase(entry);
  } else {
    if (!Member(item, "hole").is_object()) item["extra"].erase(entry);
    Json hole = Json::object();
    for (int i = 1; i <= SocketCount(roll); ++i) hole[std::to_string(i)] = "";
    item["hole"] = hole;
  }
  return {true, "操作成功", item};
}

}  // namespace items
