#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Json.h"

namespace platform {
class Node;
}

namespace battle {

using platform::Json;
class AttRunLv;
class Enemy;
class User;

// The skills of the player's side during one run: the slots, their per-turn step, casts and
// kill triggers. The battle calls it at fixed moments of a turn; the skills library provides it.
// Each run owns one, made by `factory` (set by the app before a run starts). This base does
// nothing: a battle without the skills library casts nothing and every unit only attacks.
class RunSkills {
 public:
  virtual ~RunSkills() = default;

  // Gives `unit` skill `id` at level `lv` (the run start's learned skills, between waves).
  virtual void AddSkill(User& /*unit*/, int /*id*/, int /*lv*/) {}
  // Rebuilds the hero's slots from the run-state key "skill" (resume).
  virtual void CacheSkill(User& /*hero*/) {}
  // The player's side's per-turn step, when the player attacks `enemy`: cooldowns, passive
  // slots, the companions' turns.
  virtual void SkillTimeDel(Enemy& /*enemy*/) {}
  // Casts the armed targeted skill `id` on `enemy`; false when nothing was cast.
  virtual bool GetWzSkill(int /*id*/, Enemy& /*enemy*/) { return false; }
  // The automatic player's skill: true when it cast one that is the whole turn; `armed` is set
  // to the id of a targeted skill it armed instead.
  virtual bool AutoSkill(const Json& /*skillauto*/, int& armed) {
    armed = 0;
    return false;
  }
  // Kill triggers of the player's passive slots, when `enemy` died.
  virtual void EnemyDieSkill(Enemy& /*enemy*/) {}
  // Level of skill `id` in the hero's skill bar; none while the bar holds no such skill.
  virtual std::optional<int> SkillBarLevel(int /*id*/) const { return std::nullopt; }
  // Every slot of the hero's skill bar `turns` more turns of cooldown.
  virtual void LengthenCooldowns(int /*turns*/) {}
  // The armed targeted skill was called off: its aim markers go.
  virtual void CancelAim() {}
  // One use of skill `id` at level `lv` by `user` outside a slot (an on-attack effect).
  virtual void SkillClickRun(int /*id*/, int /*lv*/, User& /*user*/, Enemy* /*enemy*/) {}

  // The player deleted the hero's slot of skill `id`: it goes with what it gave the hero, and
  // the bar gets a free position back. False when the bar holds no such slot.
  virtual bool RemoveSkill(int /*id*/) { return false; }

  // ---- Between-wave choices ----
  // Offer cards "Run/BtnSkill" shown by the list view of `list`: `num1` ids of tier 0, `num2` of
  // tier 1, `num3` of tier 3 or 2; `type` 1 free, 2 priced (the shop, which may offer one of each
  // instead).
  virtual void OfferSkills(platform::Node& /*list*/, int /*num1*/, int /*num2*/, int /*num3*/,
                           int /*type*/) {}
  // One drawn offer card: skill `id` at `price` run gold (0 free).
  struct Offer {
    int id = 0;
    int price = 0;
  };
  // Shows these offers as OfferSkills shows the ones it draws (a resumed panel); unknown ids are
  // left out.
  virtual void ShowOffers(platform::Node& /*list*/, const std::vector<Offer>& /*offers*/) {}
  // What taking skill `id` between waves did.
  enum class Take { kAdded, kLevelled, kMaxed, kFull, kUnknown };
  // The hero takes run skill `id`: a new slot, or one level more of the slot holding it.
  virtual Take TakeSkill(int /*id*/) { return Take::kUnknown; }
  // The list view of `list` shows one entry "Run/SkillUp" per run skill of the bar below its
  // maximum level.
  virtual void UpgradeEntries(platform::Node& /*list*/) {}
  // The bar's free positions after `max_skill` changed.
  virtual void RefillFreeSlots() {}

  using Factory = std::unique_ptr<RunSkills> (*)(AttRunLv& run);
  static Factory factory;
};

}  // namespace battle
