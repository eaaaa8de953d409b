#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Actions.h"
#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/Routine.h"

namespace platform {
class Engine;
}

namespace meta {

using platform::Json;

// The one component of every button of the hero page, its enhancement and level-up panels and
// the home skill shop: `type` picks what a tap does, `id` is the hero (a skill in the shop),
// `num` a stat 1–4 (a price in the shop), `typetr` the experience potion chosen.
class Hero : public platform::Component {
 public:
  static const platform::Fields& Declared();
  static platform::Actions<Hero>& Taps();
  void OnTap() override;

  platform::TapKind type;
  std::string id;
  int64_t num = 0;
  std::string typetr;

  // A skill's card text at a level; the skill engine sits above this folder, the app installs it.
  static inline std::function<std::string(const std::string& skill_id, int level)> skill_text;

  // Shows hero `id` (clamped to the four) on the page and opens it.
  static void CreateUser(platform::Engine& engine, int id);
  static void ShowChosen(platform::Engine& engine);
  // Stone cost of the next enhancement at count `count`; 0 at the limit.
  static int QhCost(int64_t count);
  static constexpr int64_t kQhLimit = 100;
  // Price of the next level of an offer of base price `base` for a skill at level `k`.
  static int64_t SkillPrice(int64_t base, int max_lv, int k);

  static void GetShop(platform::Engine& engine);
  static void QhSelect(platform::Engine& engine, const std::string& hero);
  // Gives what was paid for and is still owed (the receipts of the enhancements paid) to the
  // hero records as the save holds them now.
  static void SettleOwed(platform::Engine& engine);
  // Receipt of a paid enhancement of `stat` (1–4) of `hero`.
  static std::string OwedKey(const std::string& hero, int64_t stat);

 private:
  void SaveUser();
  void UnlockHero();
  void UpBtnDes();
  void ChoosePotion();
  void UpLv();
  void RefShop();
  void PaySkill();
  void QhRun();
  void QhPremium();
  platform::Routine QhPay(std::string hero, int64_t stat, bool premium);
};

}  // namespace meta
