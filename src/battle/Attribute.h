#pragma once
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "battle/Modifier.h"
#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/Json.h"
#include "platform/Node.h"

namespace battle {

using platform::Json;

// The battle-wide modifiers of the aura singleton that the stat formulas read.
struct AuraModifiers {
  float user_att_per = 0, user_def_per = 0;
  float user_resistance1 = 0, user_resistance2 = 0, user_resistance3 = 0, user_resistance4 = 0;
  int user_vulnerability = 0;
  int enemy_att_per = 0;
  float enemy_def_per = 0;
};

// The stat block of every battle unit (hero, mercenary, summons, enemies): effective stats, the
// one damage pipeline, healing, the shield, stat changes by code and floating combat text.
// The hero (wtype 1, call_type 0) writes every stat to the store the moment it changes, so an
// interrupted run can be rebuilt from the store alone.
//
// All stat arithmetic is 32-bit; products are taken in 64 bits and results saturate at the
// 32-bit limits instead of wrapping (late bosses reach them).
class Attribute : public platform::Component {
 public:
  Attribute();
  ~Attribute() override;

  // Scene fields: "attText" (floating-text template, default "Run/FloatText"), "textPositon"
  // (anchor path below this node, "" = the node itself), "shield_bar" (hero only: a node with
  // "Fill", "Fill2" images and a "Num" label, path below this node).
  static const platform::Fields& Declared();
  void Update(float dt) override;

  // Fills the block from a stat record with "att", "def", "life" and optional "neng". False,
  // with nothing changed, when one of the three is missing or not a number.
  bool Initialization(const Json& userjob, int rtype);

  // 1 maximum life, 2 maximum energy, 3 attack, 4 defence; anything else 0.
  int GetMaxAttr(int type) const;
  float ResistanceGet(int type) const;
  int ResistanceNum(int att_num, int att_type) const;
  int GetVulnerability() const;
  // The damage pipeline. `enemy` is the attacker of a player-side victim (reflections),
  // `user` the attacker of an enemy (unused here). Returns the damage before the shield.
  int Injury(int att_num, int attType, int is_fatal, Attribute* enemy, Attribute* user);
  // The damage kind of this unit's ordinary attack on `target`: pure physical (8) unless a
  // skill acting at kOrdinaryAttack changes it.
  int OrdinaryKind(Attribute& target);
  void LifeDel(int lifenum, const std::string& lifetex);
  void Treatment(int att_num);
  // Type 1 absorbs, any other type adds up to the cap.
  void ShieldHandle(int shield_num, int shield_type);
  // Changes one stat by its code 1..43 (shared with items, artifacts, achievements, buffs).
  void AddAttr(int type, float num, int id = 0);

  // Stat changes by source. AddModifier changes stat `code` by `amount` exactly as AddAttr does
  // and records it under `source`; RemoveModifiers takes back, newest first, what the source
  // added, once: a second call takes nothing. Initialization starts without records, as it
  // starts the stats anew.
  void AddModifier(const ModifierSource& source, int code, float amount, int id = 0);
  void RemoveModifiers(const ModifierSource& source);
  // Drops the source's records without taking anything back (what a unit leaving play keeps
  // until it starts anew).
  void ForgetModifiers(const ModifierSource& source);
  // Records a change the stats already hold (a resumed run's buffs: the stats came back from the
  // store).
  void RecordModifier(const ModifierSource& source, int code, float amount, int id = 0);
  const ModifierList& ModifierRecords() const { return modifiers_; }
  // Names this unit as the raiser of a source (its auras).
  uint64_t UnitNumber() const { return unit_number_; }
  void CachePassiveSkill(Attribute* user, const std::string& id, const Json& skilljob);
  void CacheActiveSkill(Attribute* user, const std::string& id, const Json& skilljob);
  // Life as a fraction of maximum life; 0 when the maximum is 0.
  float GetMinLife() const;
  // Schedules one floating text on `textPositon` made from the template `attText`; texts asked
  // for in the same moment appear 0.1 s apart.
  void GetAttText(const std::string& attText, platform::Node* textPositon,
                  const std::string& att_num, int att_type, float size);
  // The same with this unit's own template and anchor.
  void GetAttText(const std::string& att_num, int att_type, float size = 0.15f);
  // Takes away the numbers floating for this unit and those still to come: another unit takes
  // its place, and the last blow's numbers are not its.
  void DropTexts();

  // Energy: mode 1 spends, any other mode gains (with a "+n" text); kept within 0..maximum.
  virtual void SkillConsume(int skillcon, int mana_type);
  // The hero's display refresh: life cut to the maximum, "life" and "neng" stored, then the top
  // bar is drawn (ShowHeroBar).
  void HeroRef();
  // Reads every persisted stat of the hero back from the store (the stat half of a resume).
  // Keys that are absent leave their field as it is.
  void RestoreStats();
  // Writes one persisted key from its field (hero only); false for an unknown key.
  bool Persist(std::string_view key);

  // A companion's or enemy's own labels (attack, defence, life and its fill, stack count).
  virtual void RefUser() {}
  // The unit's own display refresh: the hero's top bar, anyone else's labels.
  void Refresh();

  // What the skills acting at the hooks (battle/SkillHooks.h) read and do on a unit; each default
  // is what holds while the unit classes and the buffs are absent from the scene.
  // Level of skill `id` in this unit's skill bar (the hero's), none when it is not there.
  virtual std::optional<int> SkillBarLevel(int /*id*/) const { return std::nullopt; }
  // `att_num` of buff `id` on this unit's buff holder, none when it carries no such buff.
  virtual std::optional<float> BuffAmount(int id) const;
  // Layers of buff `id` on this unit's buff holder, and their consumption (Buff.AddCeng).
  virtual std::optional<int> BuffLayers(int id) const;
  virtual void BuffAddCeng(int id, int num, int ctype);
  // Buff `id` with icon `ico` and kind `type` for `turns` turns on this unit's buff holder, cast
  // by the unit itself.
  virtual void BuffSelf(int id, int ico, int type, int turns);
  // This unit's damage entry for hits without an attacker (reflections): enemies route it
  // through their death handling.
  virtual int DamageEntry(int att_num, int att_type, int is_fatal);
  // The run's hero: this unit when it is the hero, else the scene's "Bottom" unit.
  virtual Attribute* Hero();
  // A draw of the run's random source in [min, max).
  int Random(int min, int max) const;

  bool IsHero() const { return wtype == 1 && call_type == 0; }
  // The value of `tal` key K: the skill row K's num + num_lv × level, in single precision.
  float TalValue(const std::string& key) const;
  bool HasTal(const std::string& key) const { return tal.is_object() && tal.contains(key); }

  // Shared rules.
  static float LevelValue(float num, float num_lv, int lv);
  // Colour markup of a text kind (1..13); kind 8 is bare; other kinds give no text at all.
  static std::optional<std::string> KindText(int kind, const std::string& text);
  // The same into `out`, whose buffer is kept; false (and `out` empty) for no text.
  static bool KindTextInto(int kind, std::string_view text, std::string& out);
  // num / max as a bar fill in 0..1; 0 when the maximum is not positive.
  static float Fill(long long num, long long max);
  // The shield bar's main and second (red) fill.
  static std::pair<float, float> ShieldFills(int shield, int max_life);
  static std::string FloatToText(float v);
  static std::optional<float> TextToFloat(const std::string& text);

  // Fields, named as the store keys and the rest of the battle know them.
  int att = 0;
  int def = 0;
  int life = 0;
  int max_life = 0;
  int neng = 0;
  int max_neng = 0;
  int gold = 0;
  int wtype = 0;
  int call_type = 0;
  int add_att = 0;
  int add_def = 0;
  int add_max_life = 0;
  std::string attText = "Run/FloatText";
  std::string textPositon;
  float att_life = 0;
  int vulnerability = 0;
  float reduce = 0;
  float max_reduce = 75;
  Json tal = Json::object();
  float fatal_att = 0;
  float overwhelming = 0;
  float dodge = 0;
  int treat = 0;
  int mf = 0;
  Json add_skill = Json::object();
  int exp = 0;
  int money = 0;
  float time_text = 0;
  bool skillrun = false;
  float resistance1 = 0, resistance2 = 0, resistance3 = 0, resistance4 = 0;
  float max_resistance1 = 75, max_resistance2 = 75, max_resistance3 = 75, max_resistance4 = 75;
  int ordinary_res1 = 0, ordinary_res2 = 0, ordinary_res3 = 0, ordinary_res4 = 0;
  int combo = 0;
  Json haloSkill = Json::object();
  Json passiveSkill = Json::object();
  Json activeSkill = Json::object();
  int user_num = 0;
  int five_neng = 1;
  float five_life = 0;
  float att_per = 0;
  float def_per = 0;
  float life_per = 0;
  float neng_per = 0;
  int shield = 0;
  Json dizziness = Json::object();
  Json physical_immunity = Json::object();
  Json magic_immunity = Json::object();
  std::string shield_bar;

  float& Resistance(int i);
  float& MaxResistance(int i);
  float Resistance(int i) const { return const_cast<Attribute*>(this)->Resistance(i); }
  float MaxResistance(int i) const { return const_cast<Attribute*>(this)->MaxResistance(i); }

 protected:
  // Entry points for the unit classes, the battle controller and the buffs. Each default is
  // what holds while those parts are absent from the scene.

  // The aura singleton's modifiers; zero without one.
  virtual AuraModifiers Aura() const { return {}; }
  // The node holding the buffs this unit carries; none without one.
  virtual platform::Node* BuffHolder() const { return nullptr; }
  // The hero's top bar (attack, defence, life, energy), after HeroRef stored life and energy.
  virtual void ShowHeroBar() {}

 private:
  ModifierList modifiers_;
  uint64_t unit_number_ = ModifierSource::NewInstance();

  void ShowShieldBar();
  void PersistAllBut(std::initializer_list<std::string_view> skip);
  // The template and text of a number still to come, kept in reused buffers: a hit starts its
  // routine without building strings.
  struct PendingText {
    std::string templ, text;
    bool held = false;
  };
  size_t HoldText(std::string_view templ, std::string_view text);
  platform::Routine TextRoutine(size_t held, platform::NodeHandle anchor, int kind, float size,
                                float delay, int lane, uint64_t epoch);
  std::vector<PendingText> pending_texts_;
  std::string text_markup_;
  int text_lane_ = 0;        // the next number's row around the anchor, within one burst
  uint64_t text_epoch_ = 0;  // moved on by DropTexts: numbers still to come are not shown
};

}  // namespace battle
