#pragma once
#include "platform/Actions.h"
#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/Node.h"

namespace items {

using platform::Json;

// The one component of every tile and button of the equipment screen: `type` selects what a
// tap does (its action in Taps()), the other fields carry the context.
class Equip : public platform::Component {
 public:
  static const platform::Fields& Declared();
  static platform::Actions<Equip>& Taps();
  void OnTap() override;

  platform::TapKind type;
  Json eq;                          // the item record shown by a tile
  int num = 0;                      // backpack index, slot number, material id, ... by kind
  platform::NodeHandle equipClass;  // on panel buttons: the tile the button acts on
  int ispos = 0;                    // 1 in the backpack, 2 worn
  int use = 0;
  int lv = 0;  // on a detail line's skill button: the level its description shows

  // The screen's operations; a panel button acts on its `equipClass` tile.
  void Zb();
  void Xz();
  platform::Routine SellEquipDec();
  void OneEquip();
  void OneSellEquip();
  void LockRun();
  platform::Routine PayBack();
  void DesUpEquip();
  void UpEquipRun();
  void SwitchUnit();
  // The run's loot: a material's or an artifact fragment's text, an item's read-only detail.
  void EqText();
  void EqDetail();
  // Sockets, suit stones and materials. A material tile's `num` is its id, its `equipClass` the
  // item tile the list was opened for.
  void MaterialList(int material_type, const std::string& tile_action);
  platform::Routine FusionAsk(int use);
  platform::Routine ResetAsk();
  void MaterialText();
  void OpenCombining();
  void CombinePick();
  void Combine();
  // The merchant's socket-and-suit service for a backpack tile: the panel, the entry picked to
  // be replaced (a line's `num`), and the service itself (`use` 1 sockets, 2 suit).
  void OpenService();
  void ServicePick();
  platform::Routine ServiceRun();
  // The skill a detail line names (`num`) described at level `lv`.
  void SkillDes();
  // The tile a panel button acts on; null when it is gone.
  Equip* Tile() const;
};

}  // namespace items
