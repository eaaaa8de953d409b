#include "battle/Attribute.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <variant>

#include "battle/Buff.h"
#include "battle/FloatText.h"
#include "battle/SkillBook.h"
#include "battle/SkillHooks.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/NodePool.h"
#include "platform/Widgets.h"

namespace battle {

using platform::Node;

namespace {

constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kMax = std::numeric_limits<int32_t>::max();

// Arithmetic is done in 64 bits and narrowed here, so 2147483647 + 1 comes out as 2147483647
// instead of wrapping to a negative stat.
int Sat(int64_t v) {
  return static_cast<int>(std::clamp(v, kMin, kMax));
}

// Truncation toward zero that saturates instead of being undefined out of range.
int TruncSat(double v) {
  // NaN fails both comparisons below and would reach the cast, where converting it to int is
  // undefined.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(kMax)) return static_cast<int>(kMax);
  if (v <= static_cast<double>(kMin)) return static_cast<int>(kMin);
  return static_cast<int>(v);
}

// The addend is clamped first because it may be any 64-bit value; after that the sum cannot
// overflow int64_t, and Sat brings it back to 32 bits.
int AddSat(int a, int64_t b) {
  return Sat(static_cast<int64_t>(a) + std::clamp(b, 2 * kMin, 2 * kMax));
}

// x + trunc(p × x / 100): a base value raised by a real percentage.
int Percent(int x, float p) {
  // For x = 50 and p = 25 the raise is 12.5, truncated to 12, giving 62; with p = -25 it is -12,
  // giving 38. The product is taken in double, so a large x does not overflow before the division.
  return AddSat(x, TruncSat(static_cast<double>(p) * x / 100.0));
}

using Field = std::variant<int Attribute::*, float Attribute::*, Json Attribute::*>;
// Ties a store key to a member pointer. The variant's type decides the stored form: int as a
// number, float as text, Json as a dumped document. Key and field name may differ, as with
// "jsmoney" for money and "add_life" for att_life.
struct Persisted {
  const char* key;
  Field field;
};

// Every stat of the hero that a resumed run reads back, under its store key.
const Persisted kPersisted[] = {
    {"att", &Attribute::att},
    {"def", &Attribute::def},
    {"max_life", &Attribute::max_life},
    {"add_max_life", &Attribute::add_max_life},
    {"max_neng", &Attribute::max_neng},
    {"vulnerability", &Attribute::vulnerability},
    {"add_att", &Attribute::add_att},
    {"add_def", &Attribute::add_def},
    {"treat", &Attribute::treat},
    {"gold", &Attribute::gold},
    {"combo", &Attribute::combo},
    {"mf", &Attribute::mf},
    {"shield", &Attribute::shield},
    {"ordinary_res1", &Attribute::ordinary_res1},
    {"ordinary_res2", &Attribute::ordinary_res2},
    {"ordinary_res3", &Attribute::ordinary_res3},
    {"ordinary_res4", &Attribute::ordinary_res4},
    {"five_neng", &Attribute::five_neng},
    {"exp", &Attribute::exp},
    {"jsmoney", &Attribute::money},
    {"life", &Attribute::life},
    {"neng", &Attribute::neng},
    {"fatal_att", &Attribute::fatal_att},
    {"max_reduce", &Attribute::max_reduce},
    {"reduce", &Attribute::reduce},
    {"overwhelming", &Attribute::overwhelming},
    {"dodge", &Attribute::dodge},
    {"max_resistance1", &Attribute::max_resistance1},
    {"max_resistance2", &Attribute::max_resistance2},
    {"max_resistance3", &Attribute::max_resistance3},
    {"max_resistance4", &Attribute::max_resistance4},
    {"resistance1", &Attribute::resistance1},
    {"resistance2", &Attribute::resistance2},
    {"resistance3", &Attribute::resistance3},
    {"resistance4", &Attribute::resistance4},
    {"att_per", &Attribute::att_per},
    {"def_per", &Attribute::def_per},
    {"life_per", &Attribute::life_per},
    {"neng_per", &Attribute::neng_per},
    {"five_life", &Attribute::five_life},
    {"add_life", &Attribute::att_life},
    {"tal", &Attribute::tal},
    {"add_skill", &Attribute::add_skill},
    {"passiveSkill", &Attribute::passiveSkill},
    {"activeSkill", &Attribute::activeSkill},
};

// The plain stat codes of AddAttr: one field, one key. Codes 19, 25, 35, 42 and 43 are
// handled on their own.
const Persisted* PlainCode(int code) {
  // The position in this table is the code minus one, so the rows with a null key must stay to
  // keep later codes aligned. Each key used here also has to be in kPersisted, because AddAttr
  // saves through Persist, which looks the key up there.
  static const Persisted codes[] = {
      {"att", &Attribute::att},                          // 1
      {"def", &Attribute::def},                          // 2
      {"max_life", &Attribute::max_life},                // 3
      {"max_neng", &Attribute::max_neng},                // 4
      {"fatal_att", &Attribute::fatal_att},              // 5
      {"max_reduce", &Attribute::max_reduce},            // 6
      {"reduce", &Attribute::reduce},                    // 7
      {"vulnerability", &Attribute::vulnerability},      // 8
      {"add_att", &Attribute::add_att},                  // 9
      {"add_def", &Attribute::add_def},                  // 10
      {"add_life", &Attribute::att_life},                // 11
      {"overwhelming", &Attribute::overwhelming},        // 12
      {"dodge", &Attribute::dodge},                      // 13
      {"treat", &Attribute::treat},                      // 14
      {"add_max_life", &Attribute::add_max_life},        // 15
      {"gold", &Attribute::gold},                        // 16
      {"mf", &Attribute::mf},                            // 17
      {"exp", &Attribute::exp},                          // 18
      {nullptr, &Attribute::att},                        // 19
      {"jsmoney", &Attribute::money},                    // 20
      {"resistance1", &Attribute::resistance1},          // 21
      {"resistance2", &Attribute::resistance2},          // 22
      {"resistance3", &Attribute::resistance3},          // 23
      {"resistance4", &Attribute::resistance4},          // 24
      {nullptr, &Attribute::att},                        // 25
      {"combo", &Attribute::combo},                      // 26
      {"ordinary_res1", &Attribute::ordinary_res1},      // 27
      {"ordinary_res2", &Attribute::ordinary_res2},      // 28
      {"ordinary_res3", &Attribute::ordinary_res3},      // 29
      {"ordinary_res4", &Attribute::ordinary_res4},      // 30
      {"att_per", &Attribute::att_per},                  // 31
      {"def_per", &Attribute::def_per},                  // 32
      {"life_per", &Attribute::life_per},                // 33
      {"neng_per", &Attribute::neng_per},                // 34
      {nullptr, &Attribute::att},                        // 35
      {"five_neng", &Attribute::five_neng},              // 36
      {"five_life", &Attribute::five_life},              // 37
      {"max_resistance1", &Attribute::max_resistance1},  // 38
      {"max_resistance2", &Attribute::max_resistance2},  // 39
      {"max_resistance3", &Attribute::max_resistance3},  // 40
      {"max_resistance4", &Attribute::max_resistance4},  // 41
  };
  if (code < 1 || code > 41) return nullptr;
  const Persisted* p = &codes[code - 1];
  return p->key ? p : nullptr;
}

const Persisted* FindPersisted(std::string_view key) {
  for (const Persisted& p : kPersisted)
    if (key == p.key) return &p;
  return nullptr;
}

// Accepts JSON numbers only: 3.9 becomes 3, an integer beyond 32 bits saturates, and a string or a
// missing type gives no value, which lets callers tell "not a number" from 0.
std::optional<int> JsonToInt(const Json& v) {
  if (v.is_number_integer()) return Sat(v.get<int64_t>());
  if (v.is_number()) return TruncSat(v.get<double>());
  return std::nullopt;
}

// A sign or caption followed by a number ("-50", "碾压-10").
std::string Prefixed(std::string_view prefix, int64_t n) {
  std::string out(prefix);
  out += std::to_string(n);
  return out;
}

}  // namespace

Attribute::Attribute() {
  // time_text runs down every frame, whatever the subclass does in its own Start.
  SetUpdating(true);
}

Attribute::~Attribute() = default;

const platform::Fields& Attribute::Declared() {
  static const platform::Fields fields = platform::Fields()
                                             .Add("attText", &Attribute::attText, "Run/FloatText")
                                             .Add("textPositon", &Attribute::textPositon, "")
                                             .Add("shield_bar", &Attribute::shield_bar, "");
  return fields;
}

// Lets the text queue drain in real time. The last step can leave the counter below zero by less
// than one frame, which shortens the next text's delay by that much.
void Attribute::Update(float dt) {
  if (time_text > 0) time_text -= dt;
}

// Any index outside 1..3 lands on the fourth field, so there is no error for a bad one; callers
// keep to 1..4, and ResistanceGet checks the range before it asks.
float& Attribute::Resistance(int i) {
  switch (i) {
    case 1:
      return resistance1;
    case 2:
      return resistance2;
    case 3:
      return resistance3;
    default:
      return resistance4;
  }
}

float& Attribute::MaxResistance(int i) {
  switch (i) {
    case 1:
      return max_resistance1;
    case 2:
      return max_resistance2;
    case 3:
      return max_resistance3;
    default:
      return max_resistance4;
  }
}

bool Attribute::Initialization(const Json& userjob, int rtype) {
  auto read = [&](const char* key) -> std::optional<int> {
    auto it = userjob.find(key);
    return it == userjob.end() ? std::nullopt : JsonToInt(*it);
  };
  // All three required values are read before the first assignment, which is what keeps the unit
  // unchanged on failure.
  const auto a = read("att"), d = read("def"), l = read("life");
  if (!a || !d || !l) {
    platform::LogError("stat record without att, def or life: " + userjob.dump().substr(0, 120));
    return false;
  }
  // Set before IsHero is asked further down, since that answer depends on wtype.
  wtype = rtype;
  att = *a;
  def = *d;
  // The record's "life" is the maximum. Current life and neng are not touched here, and for that
  // reason they are left out of the save below, as are the two skill caches, which this reset also
  // leaves alone.
  max_life = *l;
  reduce = 0;
  max_reduce = 75;
  add_att = add_def = add_max_life = 0;
  att_life = 0;
  vulnerability = 0;
  fatal_att = overwhelming = dodge = 0;
  gold = exp = money = 0;
  treat = mf = 0;
  add_skill = Json::object();
  for (int i = 1; i <= 4; ++i) {
    Resistance(i) = 0;
    MaxResistance(i) = 75;
  }
  ordinary_res1 = ordinary_res2 = ordinary_res3 = ordinary_res4 = 0;
  combo = 0;
  shield = 0;
  skillrun = false;
  tal = Json::object();
  haloSkill = Json::object();
  att_per = def_per = life_per = neng_per = 0;
  // The stats start anew: nothing is left for a source to take back.
  modifiers_.Clear();
  if (auto n = read("neng")) max_neng = *n;
  if (IsHero()) PersistAllBut({"life", "neng", "passiveSkill", "activeSkill"});
  return true;
}

// Flat bonuses are added before the percentage, so they are raised by it too: att 100, add_att 20,
// att_per 15 and an aura of 10 give 120 + 25 % of 120 = 150. Results are not floored at zero;
// Injury relies on seeing a negative defence.
int Attribute::GetMaxAttr(int type) const {
  const AuraModifiers aura = Aura();
  switch (type) {
    case 1:
      return Percent(AddSat(max_life, add_max_life), life_per);
    case 2:
      return Percent(max_neng, neng_per);
    case 3:
      return Percent(
          AddSat(att, add_att),
          att_per + (wtype == 2 ? static_cast<float>(aura.enemy_att_per) : aura.user_att_per));
    case 4:
      return Percent(AddSat(def, add_def),
                     def_per + (wtype == 1 ? aura.user_def_per : aura.enemy_def_per));
    default:
      return 0;
  }
}

float Attribute::ResistanceGet(int type) const {
  if (type < 1 || type > 4) return 0;
  float r = Resistance(type);
  if (wtype == 1) {
    const AuraModifiers aura = Aura();
    const float halo[] = {aura.user_resistance1, aura.user_resistance2, aura.user_resistance3,
                          aura.user_resistance4};
    r += halo[type - 1];
  }
  // The cap comes after the aura bonus, so an aura cannot lift a unit past its own ceiling: 70 +
  // 10 with a ceiling of 75 yields 75. There is no lower bound, and a negative resistance
  // increases the damage in ResistanceNum.
  return std::min(r, MaxResistance(type));
}

// Damage types and resistance fields are numbered differently, hence the table: type 2 reads
// resistance 4. With that at 30, a hit of 200 becomes 200 - 60 = 140. Types outside 1..4 meet no
// resistance, and the result is at least 1 even at full resistance.
int Attribute::ResistanceNum(int att_num, int att_type) const {
  // Lightning, poison, fire, frost → resistance index.
  static const int index[] = {0, 1, 4, 2, 3};
  const float r = att_type >= 1 && att_type <= 4 ? ResistanceGet(index[att_type]) : 0;
  const int v = TruncSat(att_num + static_cast<double>(r) * att_num / -100.0);
  return std::max(v, 1);
}

int Attribute::GetVulnerability() const {
  return AddSat(vulnerability, wtype == 1 ? Aura().user_vulnerability : 0);
}

// The order of the steps matters. Example: 100 damage of type 8 against defence 30 leaves 70, a
// reduce of 20 makes it 56, is_fatal 2 doubles it to 112, and a vulnerability of 25 raises it to
// 140. Hooks, dodge and shield come after that. Life is changed in memory only; storing and
// redrawing it happen in HeroRef or RefUser.
int Attribute::Injury(int att_num, int attType, int is_fatal, Attribute* enemy,
                      Attribute* /*user*/) {
  const bool physical = attType >= 5;
  // Types from 5 up count as physical, lower ones as magic, and one entry in the matching immunity
  // object is enough. This exit comes before the hooks and the dodge draw, so neither sees the
  // hit.
  if ((physical && !physical_immunity.empty()) || (!physical && !magic_immunity.empty())) {
    GetAttText("免疫", 8);
    return 0;
  }

  int v = 0;
  const int d = GetMaxAttr(4);
  // Type 8 meets defence in full; type 6 ignores a positive defence but still suffers from a
  // negative one. For a hit of 100, defence 95 is cut to 90 and leaves 10, while defence -20 gives
  // 120.
  if (attType == 8 || (attType == 6 && d < 0)) {
    // Defence never takes more than 90 % of a hit; a negative defence adds to it.
    const int64_t cut = std::min<int64_t>(static_cast<int64_t>(att_num) * 9 / 10, d);
    v = ResistanceNum(Sat(att_num - cut), attType);
    if (attType == 8) {
      // The carried ceiling caps the reduction, as it caps resistances.
      const int rd = TruncSat(std::min(reduce, max_reduce));
      v = Sat(v - static_cast<int64_t>(v) * rd / 100);
    }
  } else {
    v = ResistanceNum(att_num, attType);
  }
  v = std::max(v, 1);
  if (is_fatal == 2) v = Sat(static_cast<int64_t>(v) * 2);
  // A vulnerability of -100 or lower leaves nothing; it never turns a hit into healing.
  int p = std::max(0, Sat(v + static_cast<int64_t>(v) * GetVulnerability() / 100));

  HitContext hit{*this, enemy, attType, p};
  SkillHooks::Hit(Hook::kHitTaken, hit);
  if (hit.immune) {
    p = 0;
    GetAttText("免疫", 8);
  } else {
    // The draw is in 1..100, so a dodge of 25 avoids 25 hits in 100, and the cap of 90 leaves at
    // least a tenth landing. A dodged hit returns before shield and life are touched.
    const int r = Random(1, 101);
    if (std::min(dodge, 90.0f) >= static_cast<float>(r)) {
      GetAttText("闪避", 8);
      return 0;
    }
    // The number is shown before kHitLanded runs, so a change that hook makes to the damage
    // affects shield and life but not this text.
    GetAttText(Prefixed("-", p), attType);
    if (p >= 1) {
      SkillHooks::Hit(Hook::kHitLanded, hit);
      p = hit.damage;
    }
  }

  // With p = 50 and a shield of 30, the shield drops to 0, life loses 20 and the caller still gets
  // 50. An immune hit also comes through here, with p = 0, and takes nothing from either.
  int rest = p;
  if (shield >= 1) {
    const int absorbed = std::min(p, shield);
    ShieldHandle(absorbed, 1);
    rest = p - absorbed;
    hit.rest = rest;
    SkillHooks::Hit(Hook::kShieldAbsorbed, hit);
  }
  life = AddSat(life, -static_cast<int64_t>(rest));
  return p;
}

// Takes life directly, past defence, shield, dodge and hooks, and may leave it below zero. The
// number is appended to the caption as it is, so lifetex has to bring its own minus sign.
void Attribute::LifeDel(int lifenum, const std::string& lifetex) {
  life = AddSat(life, -static_cast<int64_t>(lifenum));
  GetAttText(Prefixed(lifetex, lifenum), 6);
}

void Attribute::Treatment(int att_num) {
  // A treat of 20 turns 50 into 60; at -100 or lower nothing is left and the call ends without a
  // text.
  const int heal = Sat(att_num + static_cast<int64_t>(att_num) * treat / 100);
  if (heal <= 0) return;
  life = AddSat(life, heal);
  const int max = GetMaxAttr(1);
  if (life > max) {
    // The hook runs while life is still above the maximum and gets the surplus: life 90 healed by
    // 60 with a maximum of 120 passes 30. Life is cut back only afterwards, and the text shows the
    // full 60.
    HealContext over{*this, static_cast<int64_t>(life) - max};
    SkillHooks::Heal(Hook::kOverheal, over);
    life = max;
  }
  GetAttText(Prefixed("+", heal), 7);
}

void Attribute::ShieldHandle(int shield_num, int shield_type) {
  if (shield_type == 1) {
    shield = std::max(0, AddSat(shield, -static_cast<int64_t>(shield_num)));
  } else {
    // The cap starts as maximum life and the hook may change it before it is applied. Because the
    // cap bounds the whole shield, 450 + 100 under a cap of 500 ends at 500.
    HealContext gain{*this, 0, GetMaxAttr(1)};
    SkillHooks::Heal(Hook::kShieldGain, gain);
    shield = std::max(0, std::min(gain.cap, AddSat(shield, shield_num)));
  }
  ShowShieldBar();
  Persist("shield");
}

// The second bar shows what exceeds maximum life: a shield of 150 on 100 life fills them 1 and
// 0.5. From 200 upward both stay full, since Fill clamps at 1.
std::pair<float, float> Attribute::ShieldFills(int shield_num, int max_life_num) {
  if (max_life_num <= 0) return {0.0f, 0.0f};
  if (shield_num > max_life_num)
    return {1.0f, Fill(int64_t{shield_num} - max_life_num, max_life_num)};
  return {Fill(shield_num, max_life_num), 0.0f};
}

void Attribute::ShowShieldBar() {
  if (!IsHero() || shield_bar.empty() || !node()) return;
  Node* bar = node()->FindOrNull(shield_bar);
  if (!bar) return;
  bar->SetShown(shield > 0);
  if (shield <= 0) return;
  const auto [main, second] = ShieldFills(shield, GetMaxAttr(1));
  if (Node* n = bar->FindOrNull("Fill"))
    if (auto* img = n->Get<platform::Image>()) img->SetFill(main);
  if (Node* n = bar->FindOrNull("Fill2"))
    if (auto* img = n->Get<platform::Image>()) img->SetFill(second);
  if (Node* n = bar->FindOrNull("Num"))
    if (auto* label = n->Get<platform::Label>()) label->SetText(std::to_string(shield));
}

// Integer stats take num truncated, float stats take it whole: 2.7 adds 2 to att but 2.7 to dodge.
// Truncation toward zero is symmetric, so adding -2.7 later removes the same 2 as long as the stat
// did not saturate. An unknown code changes no stat but still refreshes.
void Attribute::AddAttr(int type, float num, int id) {
  const int amount = TruncSat(num);
  // Works on either add_skill itself or an object nested in it; in both cases the whole add_skill
  // document is saved, as only the top-level key is known to Persist. A missing or non-numeric
  // level counts as 0.
  auto add_skill_level = [&](Json& holder, const std::string& key) {
    const int current = holder.contains(key) ? JsonToInt(holder[key]).value_or(0) : 0;
    holder[key] = static_cast<double>(static_cast<float>(current) + num);
    Persist("add_skill");
  };
  if (const Persisted* code = PlainCode(type)) {
    if (auto* i = std::get_if<int Attribute::*>(&code->field))
      this->*(*i) = AddSat(this->**i, amount);
    if (auto* f = std::get_if<float Attribute::*>(&code->field)) this->*(*f) += num;
    Persist(code->key);
  } else if (type == 19) {
    add_skill_level(add_skill, "skill_all");
  } else if (type == 25 || type == 35) {
    for (int i = 1; i <= 4; ++i) {
      float& field = type == 25 ? Resistance(i) : MaxResistance(i);
      field += num;
      Persist((type == 25 ? "resistance" : "max_resistance") + std::to_string(i));
    }
  } else if (type == 42 || type == 43) {
    const char* holder = type == 42 ? "skill_user" : "skill_user_all";
    if (!add_skill.contains(holder) || !add_skill[holder].is_object())
      add_skill[holder] = Json::object();
    add_skill_level(add_skill[holder], std::to_string(id));
  }
  Refresh();
}

void Attribute::Refresh() {
  if (IsHero())
    HeroRef();
  else
    RefUser();
}

void Attribute::AddModifier(const ModifierSource& source, int code, float amount, int id) {
  AddAttr(code, amount, id);
  RecordModifier(source, code, amount, id);
}

void Attribute::RemoveModifiers(const ModifierSource& source) {
  // The reversal goes through AddAttr and not AddModifier, so it leaves no new record behind.
  modifiers_.Take(source, [this](const Modifier& m) { AddAttr(m.stat, -m.amount, m.id); });
}

void Attribute::ForgetModifiers(const ModifierSource& source) {
  modifiers_.Forget(source);
}

void Attribute::RecordModifier(const ModifierSource& source, int code, float amount, int id) {
  // The record is built with id before amount, the reverse of the parameter order.
  modifiers_.Add({source, code, id, amount});
}

// A row cached under an id already present replaces the old one. Saving takes two conditions: the
// given user is a hero, and Persist finds that this unit is one as well.
void Attribute::CachePassiveSkill(Attribute* user, const std::string& id, const Json& skilljob) {
  passiveSkill[id] = skilljob;
  if (user && user->IsHero()) Persist("passiveSkill");
}

void Attribute::CacheActiveSkill(Attribute* user, const std::string& id, const Json& skilljob) {
  activeSkill[id] = skilljob;
  if (user && user->IsHero()) Persist("activeSkill");
}

float Attribute::GetMinLife() const {
  const int max = GetMaxAttr(1);
  return max == 0 ? 0.0f : static_cast<float>(static_cast<double>(life) / max);
}

void Attribute::SkillConsume(int skillcon, int mana_type) {
  if (skillcon == 0) return;
  const int before = neng;
  neng = AddSat(neng, mana_type == 1 ? -static_cast<int64_t>(skillcon) : skillcon);
  neng = std::clamp(neng, 0, std::max(0, GetMaxAttr(2)));
  // The number tells what was gained, not what was offered.
  if (mana_type != 1 && neng > before) GetAttText(Prefixed("+", neng - before), 10);
  if (IsHero())
    HeroRef();
  else
    RefUser();
}

void Attribute::HeroRef() {
  const int max = GetMaxAttr(1);
  if (life > max) life = max;
  Persist("life");
  Persist("neng");
  ShowHeroBar();
}

// The result tells whether the key is known, not whether something was written: units other than
// the hero, and a hero not yet attached to an engine, return true without touching the store.
bool Attribute::Persist(std::string_view key) {
  const Persisted* p = FindPersisted(key);
  if (!p) return false;
  if (!IsHero() || !node() || !node()->engine()) return true;
  platform::Store& store = engine().store();
  if (auto* i = std::get_if<int Attribute::*>(&p->field)) store.SetInt(key, this->**i);
  if (auto* f = std::get_if<float Attribute::*>(&p->field))
    store.SetString(key, FloatToText(this->**f));
  if (auto* j = std::get_if<Json Attribute::*>(&p->field)) store.SetString(key, (this->**j).dump());
  return true;
}

void Attribute::PersistAllBut(std::initializer_list<std::string_view> skip) {
  for (const Persisted& p : kPersisted)
    if (std::find(skip.begin(), skip.end(), p.key) == skip.end()) Persist(p.key);
}

void Attribute::RestoreStats() {
  if (!node() || !node()->engine()) return;
  const platform::Store& store = engine().store();
  for (const Persisted& p : kPersisted) {
    if (!store.HasKey(p.key)) continue;
    if (auto* i = std::get_if<int Attribute::*>(&p.field)) this->** i = Sat(store.GetInt(p.key));
    if (auto* f = std::get_if<float Attribute::*>(&p.field))
      if (auto v = TextToFloat(store.GetString(p.key))) this->** f = *v;
    if (auto* j = std::get_if<Json Attribute::*>(&p.field)) {
      this->** j = core::StaticSave::Value(store, p.key, Json::object());
    }
  }
}

std::string Attribute::FloatToText(float v) {
  char buf[32];
  // Without a precision argument std::to_chars writes the shortest text that reads back as the
  // same float, independent of locale, so 0.15f is stored as "0.15" and a resumed run gets the
  // identical value.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : "0";
}

std::optional<float> Attribute::TextToFloat(const std::string& text) {
  float v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text has to be consumed: "1.5x" and an empty text both give no value.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

float Attribute::LevelValue(float num, float num_lv, int lv) {
  const float scaled = num_lv * static_cast<float>(lv);
  return num + scaled;
}

float Attribute::TalValue(const std::string& key) const {
  if (!HasTal(key)) return 0;
  const SkillDef* row = SkillBook::Current().Find(key);
  return row ? row->Num(JsonToInt(tal[key]).value_or(0)) : 0;
}

int Attribute::Random(int min, int max) const {
  if (core::Tool::Instance) return core::Tool::Instance->GetRandom(min, max);
  // Without the shared services the engine's source is the same one they draw from.
  return engine().random().Range(min, max);
}

int Attribute::OrdinaryKind(Attribute& target) {
  // The roles match those in Injury: the unit being hit first, the attacker second. Here the
  // attacker is this unit.
  HitContext hit{target, this, 8};
  SkillHooks::Hit(Hook::kOrdinaryAttack, hit);
  return hit.att_type;
}

int Attribute::DamageEntry(int att_num, int att_type, int is_fatal) {
  // Passing no enemy means hooks on this hit find a null attacker.
  return Injury(att_num, att_type, is_fatal, nullptr, nullptr);
}

Attribute* Attribute::Hero() {
  if (IsHero()) return this;
  if (!node() || !node()->engine() || !engine().Scene()) return nullptr;
  Node* bottom = engine().Scene()->FindOrNull("Bottom");
  Attribute* hero = bottom ? bottom->Get<Attribute>() : nullptr;
  return hero && hero->IsHero() ? hero : nullptr;
}

std::optional<std::string> Attribute::KindText(int kind, const std::string& text) {
  std::string out;
  if (!KindTextInto(kind, text, out)) return std::nullopt;
  return out;
}

bool Attribute::KindTextInto(int kind, std::string_view text, std::string& out) {
  static const char* const colours[] = {"#FFF500", "#4B8040", "#E54524", "#24B2E5", "#F89690",
                                        "#D813FF", "#30E524", nullptr,   "#00FF00", "#4C4CFF",
                                        "#FF0091", "#FF9C00", "#C58C72"};
  out.clear();
  if (kind < 1 || kind > 13) return false;
  if (kind == 8) {
    out.assign(text);
    return true;
  }
  out.append("<color=").append(colours[kind - 1]).append(">").append(text).append("</color>");
  return true;
}

float Attribute::Fill(long long num, long long max) {
  if (max <= 0) return 0;
  return std::clamp(static_cast<float>(static_cast<double>(num) / static_cast<double>(max)), 0.0f,
                    1.0f);
}

void Attribute::GetAttText(const std::string& att_num, int att_type, float size) {
  Node* anchor =
      node() ? (textPositon.empty() ? node() : node()->FindOrNull(textPositon)) : nullptr;
  GetAttText(attText, anchor, att_num, att_type, size);
}

void Attribute::GetAttText(const std::string& templ, platform::Node* anchor,
                           const std::string& att_num, int att_type, float size) {
  if (time_text <= 0) text_lane_ = 0;  // a new burst starts at the anchor
  time_text += 0.1f;
  if (!node() || !node()->engine() || node()->Dying() || !node()->ShownInTree() || !anchor) return;
  StartRoutine(TextRoutine(HoldText(templ, att_num), anchor->Handle(), att_type, size, time_text,
                           text_lane_++, text_epoch_));
}

size_t Attribute::HoldText(std::string_view templ, std::string_view text) {
  auto free = std::find_if(pending_texts_.begin(), pending_texts_.end(),
                           [](const PendingText& p) { return !p.held; });
  if (free == pending_texts_.end()) free = pending_texts_.emplace(pending_texts_.end());
  free->templ.assign(templ);
  free->text.assign(text);
  free->held = true;
  return static_cast<size_t>(free - pending_texts_.begin());
}

void Attribute::DropTexts() {
  ++text_epoch_;
  time_text = 0;
  if (!node() || !node()->engine()) return;
  if (Node* layer = engine().Scene()->FindOrNull("FloatTexts"))
    for (const auto& child : layer->Children())
      if (auto* text = child->Get<FloatText>();
          text && child->Shown() && text->owner.Get() == node())
        text->Rest();
}

platform::Routine Attribute::TextRoutine(size_t held, platform::NodeHandle anchor, int kind,
                                         float size, float delay, int lane, uint64_t epoch) {
  // The held text goes back when the routine ends, however it ends.
  struct Release {
    std::vector<PendingText>& texts;
    size_t i;
    ~Release() { texts[i].held = false; }
  } release{pending_texts_, held};
  co_await platform::Wait{delay};
  Node* at = anchor.Get();
  if (!at || epoch != text_epoch_) co_return;
  const std::string& templ = pending_texts_[held].templ;
  // Above every unit and hit mark: the scene's layer of floating texts, when it has one.
  Node* layer = engine().Scene()->FindOrNull("FloatTexts");
  Node* copy =
      layer ? platform::NodePool::Take(engine(), templ, layer) : engine().Instantiate(templ, at);
  if (!copy) co_return;
  if (layer) {
    const platform::Rect anchor = at->WorldRect(), origin = layer->WorldRect(), r = copy->rect();
    copy->SetPosition(r.x + anchor.x - origin.x, r.y + anchor.y - origin.y);
  }
  auto* floating = copy->Get<FloatText>();
  if (!floating) floating = copy->Add<FloatText>();
  floating->owner = node()->Handle();
  // The numbers of one burst take rows in turn, at the anchor, above, below, two above, two
  // below, so that they never cover each other; a little sideways play keeps them lively.
  static constexpr int kRows[] = {0, 1, -1, 2, -2};
  const float row_px = size * floating->font_px + 13;
  const int a = Random(-15, 16);
  KindTextInto(kind, pending_texts_[held].text, text_markup_);
  floating->Show(text_markup_, size, a / 150.0f, kRows[lane % 5] * row_px / floating->unit_px);
}

// An empty result means the buff is not there, which callers can tell apart from a buff whose
// amount is 0.
std::optional<float> Attribute::BuffAmount(int id) const {
  if (Buff* b = Buff::Find(BuffHolder(), id)) return b->att_num;
  return std::nullopt;
}

std::optional<int> Attribute::BuffLayers(int id) const {
  if (Buff* b = Buff::Find(BuffHolder(), id)) return b->ceng;
  return std::nullopt;
}

void Attribute::BuffAddCeng(int id, int num, int ctype) {
  if (Buff* b = Buff::Find(BuffHolder(), id)) b->AddCeng(num, ctype);
}

void Attribute::BuffSelf(int id, int ico, int type, int turns) {
  if (platform::Node* holder = BuffHolder())
    Buff::BuffAdd(id, ico, type, holder, this, nullptr, turns, 0, 0, 0, 0);
}

}  // namespace battle
