#pragma once
#include <vector>

#include "platform/Json.h"
#include "platform/Node.h"

namespace battle {

class BtnUp;

// The choice panels under "CenterMap": attribute cards, skill offers and the shop ("BtnUp"), the
// event options ("Event") and the skill upgrade ("SkillUps"). Every choice ends in the enemy slot
// it came from, where the run goes on.
class StaticChoice {
 public:
  StaticChoice() = delete;

  // Opens the card panel for `slot`: type 1 a free choice (confirm and close), type 2 the shop
  // (buy, refresh at 50, close). Returns its card list (a list view) for the caller to fill.
  static platform::Node* Hq(platform::Node* slot, int type);
  // Tile kind 1: three of the four attribute cards.
  static void Sxsx(BtnUp& tile);
  // The attribute cards `ids` (1..4) in the card list `list`.
  static void AttributeCards(platform::Node* list, const std::vector<int>& ids);
  // A card or an upgrade entry is chosen (`upgrade` for the latter).
  static void Select(BtnUp& card, bool upgrade);
  // The confirm button: takes the chosen card or upgrade.
  static void Runqd(BtnUp& button);
  // Closes the panel and lets the run go on; `paid` also gives 20 gold.
  static void CloseThis(BtnUp& button, bool paid);
  static void RefShop(BtnUp& button);
  static void PayShop(BtnUp& button);
  // Opens the event panel of `slot` with one option per id.
  static void EventSelect(platform::Node* slot, const std::vector<int>& ids);
  // The skill upgrade panel of `slot` (event 8).
  static void SkillUps(platform::Node* slot);
  // Tile kind 20: the teleport.
  static void Transmit(BtnUp& tile);
  // Tile kind 21: the gold mine.
  static void AddJk(BtnUp& tile);
  // Kind 22: the run's loot so far.
  static void OverEquip();

  // The open choice panel as run-state data: which one, its slot and what it offers (cards with
  // their prices, the shop's refresh price, event options); null when none is open.
  static platform::Json OpenPanel();
  // Opens the panel `panel` describes again with the same offers. What cannot be read (another
  // panel, a slot that is none of the four, more entries than a panel ever has) opens nothing.
  static void Reopen(const platform::Json& panel);

  // Hides "CenterMap" and every panel in it.
  static void ClosePanels();
  // The run goes on in `slot`.
  static void Continue(platform::Node* slot);
};

}  // namespace battle
