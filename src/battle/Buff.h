#pragma once
#include <string>
#include <vector>

#include "battle/Attribute.h"
#include "platform/Component.h"
#include "platform/Json.h"
#include "platform/Node.h"

namespace battle {

// One status effect: an icon in a unit's buff row (the hero's "Bottom/UserBuff", a companion's
// "Call/Buffs", an enemy's "DeBuff"), named by its id, with a layer count. For timed buffs the
// layers are the turns left.
//
// A row holds at most one live buff per id: creating an id the row already carries refreshes
// it. A buff ends exactly once; after that it is inert and no longer found in its row, even
// during the frame in which its icon is still being removed.
class Buff : public platform::Component {
 public:
  // Icon template: the image on the root, the layer count in the label "Num".
  static constexpr const char* kTemplate = "Run/Buff";
  // Run-state key of the hero's buffs: id → {ceng, type, ico, att_num, undo}.
  static constexpr const char* kStoreKey = "buffs";

  // Creates buff `id` in the row `tr`, or refreshes the one already there as its id's layer
  // rule says (SkillHooks::Layers): stacks gain trunc(num) layers, the others are set to
  // `time_num` turns. The start effect runs only at creation. Null when the row or the template is
  // missing, or when the buff ended at once (no layers).
  static Buff* BuffAdd(int id, int ico, int type, platform::Node* tr, Attribute* enemy,
                       Attribute* user, int time_num, float num, float num_c, float num_e,
                       int ispre);

  // Start effect and layers (called by BuffAdd).
  void RunType(float num, int time_num, Attribute* tuser, float num_c, float num_e);
  // A tapped icon says what it is: the skill it comes from, helpful or harmful, its layers.
  void OnTap() override;
  // ctype 1 adds num layers; anything else is a tick or a consumption: the tick effect, then
  // num layers off. At 0 layers or below the buff is gone.
  void AddCeng(int num, int ctype);
  // The per-tick effect.
  void CengEffect();
  // Sets the layers; 0 or below ends the buff.
  void CengFull(int num);
  // Ends the buff: store entry removed, start effect taken back, icon removed. Once only.
  void Die();
  // Shows the layer count and writes the hero's store entry.
  void Refceng();
  bool Gone() const { return gone_; }

  // The live buff `id` of a row, or null.
  static Buff* Find(const platform::Node* holder, int id);
  // Live buffs of a row in row order.
  static std::vector<Buff*> List(const platform::Node* holder);
  // One turn passes for every live buff of kind `ntype` in the row (one layer off each).
  static void NegativeBuff(const platform::Node* holder, int ntype);
  // Removes every buff of the row without its end effect (an enemy replaced or dead, a
  // companion gone): their stat changes stay and their records are dropped, as the unit starts
  // anew before it plays again. Markers the buffs set on their units are still taken off, so a
  // reused unit does not keep a stun or an immunity nobody will remove.
  static void Clear(platform::Node* holder);
  // Rebuilds the hero's buffs from the store on resume, owned by `use`. The stat changes are in
  // the hero's persisted stats already: each entry's "undo" list gives them back to the hero as
  // records of the new buff, so its end takes back what its start gave. What the stats do not
  // hold (immunity markers, silence) is set again.
  static void CacheBuffs(platform::Node* holder, Attribute* use);
  // The live buffs of a row that the store does not keep on their own (an enemy's debuffs, the
  // mercenary's buffs) as run-state entries; each entry's "undo" lists the records `carrier`
  // holds under that buff, "undo_hero" those of the hero when it cast an enemy's debuff.
  static Json Entries(const platform::Node* holder, const Attribute& carrier);
  // Rebuilds such a row on a unit built anew from its record: each entry's undo is applied to
  // `carrier` once, recorded under the new buff, so its end takes back what its start gave.
  // `carried` for an enemy's debuffs (cast by `caster`); the hero's part of one is only
  // recorded, as the hero's stats came back from the store. At most `kRowCap` entries are read.
  static void Rebuild(platform::Node* holder, const Json& entries, Attribute& carrier,
                      Attribute* caster, bool carried);
  static constexpr size_t kRowCap = 32;

  Attribute* enemy() const;
  Attribute* user() const;
  void SetEnemy(Attribute* e);
  void SetUser(Attribute* u);

  int ceng = 0;
  int id = 0;
  int type = 0;
  int ico = 0;
  int ispre = 0;
  float att_num = 0, att_num_c = 0, att_num_e = 0;

  // The source of the start effect's stat changes on the owner and on the carrying enemy: the
  // units record them under it, so the end takes back what the start gave even when talents
  // changed in between.
  ModifierSource Source() const;
  // One change of the start effect, on the carrying enemy or on the owner, recorded under
  // Source(); nothing without that unit.
  void Apply(bool on_enemy, int code, float amount);

 private:
  bool PutEntry(Json& slot) const;
  void StartEffect(float num, float num_c);
  // Markers and flags that live on the units but not in the hero's persisted stats.
  void Markers(bool on);
  // The units' records of this buff, taken back (the end) or dropped (a cleared row, a used-up
  // stack).
  void TakeBack();
  void Forget();
  void Remove();
  bool Persisted() const;
  void WriteEntry() const;
  void EraseEntry() const;
  void ShowIcon();

  uint64_t instance_ = ModifierSource::NewInstance();
  platform::NodeHandle enemy_;
  platform::NodeHandle user_;
  // Carried by an enemy, whether or not that enemy is still in the scene.
  bool carried_ = false;
  bool gone_ = false;
};

}  // namespace battle
