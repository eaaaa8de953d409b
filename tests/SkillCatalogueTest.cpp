// Active skills cast by the player's side in a real battle scene.
#include <gtest/gtest.h>

#include "SkillBattle.h"
#include "skills/Skill.h"

namespace {

using battle::Buff;
using platform::Json;
using skills::StaticSkill;

// Hero attack 100; target defence 20, resistances lightning 10, fire 20, cold 50, poison 40.
TEST(SkillCatalogue, EachDamageKindAndAmountRule) {
  struct Case {
    int id, damage;
    const char* why;
  };
  // Physical damage loses the defence: 90 - 20 = 70. The elemental kinds ignore defence and lose
  // their resistance in percent, with fractions dropped: 88 less 10% is 79.2, dealt as 79, and 132
  // less 20% is 105.6, dealt as 105.
  const Case cases[] = {
      {301, 70, "90% of attack, physical: defence takes 20"},
      {302, 80, "attack, physical"},
      {319, 180, "twice attack, physical"},
      {330, 50, "attack, cold"},
      {339, 79, "88% of attack, lightning"},
      {341, 105, "132% of attack, fire"},
      {344, 99, "110% of attack, lightning"},
      {351, 99, "110% of attack, lightning"},
      {535, 140, "160% of attack, physical"},
      {550, 88, "110% of attack, fire"},
      {552, 88, "110% of attack, fire"},
      {42, 117, "137% of attack, physical"},
      {52, 126, "126% of attack, holy: defence does not count"},
      {320, 90, "110% of attack, physical"},
  };
  for (const Case& c : cases) {
    // A new battle per case, because wounds and debuffs left by one cast would change the next
    // result.
    SkillBattle b;
    EXPECT_EQ(b.Damage(c.id), c.damage) << c.id << ": " << c.why;
  }
}

TEST(SkillCatalogue, HealsWithTheirFloors) {
  struct Case {
    int id, lv, life, max_life, healed;
    const char* why;
  };
  // The percentage grows with the level, and a floor per level takes over when maximum life is
  // small: 21% of 100 is 21, so level 3 heals 30. For 69 the buff comes first: 1000 becomes 1055,
  // and 5.5% of that is 58.
  const Case cases[] = {
      {308, 1, 100, 1000, 8, "8% of attack"},
      {308, 10, 100, 1000, 35, "35% of attack"},
      {312, 1, 100, 1000, 170, "17% of maximum life"},
      {312, 3, 10, 100, 30, "21% of 100 is below the floor of 10 per level"},
      {53, 1, 100, 1000, 110, "11% of maximum life"},
      {53, 4, 10, 40, 20, "14% of 40 is below the floor of 5 per level"},
      {345, 1, 100, 1000, 115, "115% of attack"},
      {352, 1, 100, 1000, 170, "17% of maximum life"},
      {301, 1, 100, 1000, 70, "the damage dealt"},
      {351, 1, 100, 1000, 25, "25% of attack"},
      {69, 1, 100, 1000, 58, "5.5% of maximum life, raised 5.5% by its buff first"},
  };
  for (const Case& c : cases) {
    SkillBattle b;
    // Life starts low enough that no heal reaches the maximum, which would cut it short.
    b.hero().max_life = c.max_life;
    b.hero().life = c.life;
    b.Cast(c.id, c.lv);
    EXPECT_EQ(b.hero().life - c.life, c.healed) << c.id << " lv " << c.lv << ": " << c.why;
  }
}

TEST(SkillCatalogue, ShieldsWithTalentsAndFeatures) {
  struct Case {
    int id;
    Json tal;
    int shield;
  };
  // The parts add up: 32 from the skill, 40 from talent 7 and 15 from feature 1 make 87. Fractions
  // are dropped, so 8% of 96, which is 7.68, shields 7.
  const Case cases[] = {
      {1, Json::object(), 32},
      // talent 7 at 2: 4% of maximum life (40); feature 1: 15% of defence (15)
      {1, {{"7", 2}, {"fea1", 1}}, 87},
      // 3: talent 34 at 1 shields 8% of the 96 dealt
      {3, {{"34", 1}}, 7},
      // 10: talent 18 shields a tenth of maximum life
      {10, {{"18", 1}}, 100},
  };
  for (const Case& c : cases) {
    SkillBattle b;
    b.hero().tal = c.tal;
    b.Cast(c.id);
    EXPECT_EQ(b.hero().shield, c.shield) << c.id << " " << c.tal.dump();
  }
}

TEST(SkillCatalogue, TalentsAndFeaturesChangeTheClassSkills) {
  enum What { kDamage, kPoison, kEnergy, kHeal };
  struct Case {
    int id;
    Json tal;
    What what;
    int result;
    const char* why;
  };
  // Defence is taken from each hit, not from the sum: 43 - 20 = 23, three times 69 and six times
  // 138. Shares of damage use what was dealt, so 15% of 117 gives 17 stacks and 8% of 126 heals
  // 10.
  const Case cases[] = {
      {2, Json::object(), kDamage, 69, "three hits of 43% against defence 20"},
      {2, {{"17", 1}}, kDamage, 138, "talent 17 (always, here): six hits"},
      {52, {{"fea11", 1}}, kDamage, 176, "feature 11 adds half the attack"},
      {19, {{"22", 1}}, kPoison, 25, "15 stacks and talent 22's 10% of attack"},
      {42, {{"43", 1}}, kPoison, 17, "talent 43: 15% of the 117 dealt"},
      {3, {{"31", 4}}, kEnergy, 4, "talent 31 at level 4"},
      {52, {{"57", 1}}, kHeal, 10, "talent 57: 8% of the 126 dealt"},
  };
  for (const Case& c : cases) {
    SkillBattle b;
    // Makes the chance of talent 17 certain, so the result does not depend on a random draw. It
    // has to follow the construction of the battle, which loads the table it changes.
    SkillBattle::SetRow(17, {{"num", 100}, {"num_lv", 0}});
    b.hero().tal = c.tal;
    // Half the life leaves room for a heal to show, and energy starts at 0 so that the gain can be
    // read directly.
    b.hero().life = 500;
    b.hero().neng = 0;
    b.hero().max_neng = 100;
    const int before = b.target().life;
    b.Cast(c.id);
    Buff* poison = Buff::Find(b.TargetRow(), 501);
    // Indexed by What, so the entries must stay in the order of the enum.
    const int got[] = {before - b.target().life, poison ? poison->ceng : 0, b.hero().neng,
                       b.hero().life - 500};
    EXPECT_EQ(got[c.what], c.result) << c.id << " " << c.tal.dump() << ": " << c.why;
  }
}

TEST(SkillCatalogue, BuffsAndDebuffsGoToTheirRowsWithTheirTurnsAndValues) {
  struct Case {
    int id;
    bool on_target;
    int buff, turns;
    float value;
  };
  const Case cases[] = {
      {14, false, 14, 3, 17},   {27, false, 27, 4, 6},    {46, false, 46, 4, 17},
      {63, false, 63, 4, 45},   {73, false, 73, 2, 7},    {340, false, 340, 4, 20},
      {354, false, 354, 4, 12}, {348, false, 348, 5, 7},  {322, false, 322, 5, 3.5f},
      {349, false, 349, 3, 11}, {552, false, 552, 4, 12}, {10, false, 10, 3, 11.5f},
      {40, true, 40, 4, 12},    {330, true, 330, 3, 12},  {339, true, 339, 2, 88},
      {550, true, 550, 4, 30},  {319, true, 319, 2, 0},   {320, true, 320, 3, 0},
  };
  for (const Case& c : cases) {
    SkillBattle b;
    b.Cast(c.id);
    Buff* buff = Buff::Find(c.on_target ? b.TargetRow() : b.HeroRow(), c.buff);
    ASSERT_NE(buff, nullptr) << c.id;
    // For these buffs ceng holds the turns left; for poison and bleeding the same field counts
    // stacks.
    EXPECT_EQ(buff->ceng, c.turns) << c.id;
    EXPECT_FLOAT_EQ(buff->att_num, c.value) << c.id;
    // In these cases the type goes with the side: 2 in the target's debuff row, 3 in the hero's
    // own.
    EXPECT_EQ(buff->type, c.on_target ? 2 : 3) << c.id;
  }
}

TEST(SkillCatalogue, ACastAgainRefreshesTheTurnsOfItsBuff) {
  SkillBattle b;
  b.Cast(14);
  Buff* buff = Buff::Find(b.HeroRow(), 14);
  ASSERT_NE(buff, nullptr);
  // Run down to one turn first; otherwise a second cast that did nothing would still leave 3.
  buff->CengFull(1);
  b.Cast(14, 5);
  // The same object as before, so the buff was renewed in place and not added a second time.
  EXPECT_EQ(Buff::Find(b.HeroRow(), 14), buff);
  EXPECT_EQ(buff->ceng, 3);
}

TEST(SkillCatalogue, ShadowStepCursesEveryEngagedEnemy) {
  SkillBattle b;
  // Slot 3 alone is not engaged and must stay free of the curse, which has its own number, 10029,
  // apart from the buff 29 on the hero.
  for (int i = 1; i <= 4; ++i) b.slot(i).isAtt = i != 3;
  b.Cast(29);
  EXPECT_NE(Buff::Find(b.HeroRow(), 29), nullptr);
  for (int i = 1; i <= 4; ++i)
    EXPECT_EQ(Buff::Find(b.slot(i).DeBuffRow(), 10029) != nullptr, i != 3) << i;
}

TEST(SkillCatalogue, CleansingTakesHarmfulBuffsOnly) {
  SkillBattle b;
  // Put straight into the hero's row, in this order, because feature 6 removes the first harmful
  // buff it meets: 320 goes before 531.
  for (int id : {320, 531}) Buff::BuffAdd(id, 1, 2, b.HeroRow(), nullptr, &b.hero(), 3, 0, 0, 0, 0);
  Buff::BuffAdd(14, 1, 3, b.HeroRow(), nullptr, &b.hero(), 3, 10, 0, 0, 0);
  b.Cast(345);  // without feature 6 nothing is removed
  // All three are still there, and the heal itself adds no buff that would upset the count.
  EXPECT_EQ(Buff::List(b.HeroRow()).size(), 3u);
  b.hero().tal["fea6"] = 1;
  b.Cast(345);  // the first harmful one
  EXPECT_EQ(Buff::Find(b.HeroRow(), 320), nullptr);
  EXPECT_NE(Buff::Find(b.HeroRow(), 531), nullptr);
  b.Cast(321);  // all harmful ones
  EXPECT_EQ(Buff::Find(b.HeroRow(), 531), nullptr);
  // The helpful buff outlives even the skill that clears all harmful ones.
  EXPECT_NE(Buff::Find(b.HeroRow(), 14), nullptr);
}

TEST(SkillCatalogue, PoisonAndBleeding) {
  SkillBattle b;
  b.Cast(305);  // 25% of attack
  // The pointer stays good while further casts add to the same buff. Once 325 has ended the poison
  // it must not be used, so the row is searched again.
  Buff* poison = Buff::Find(b.TargetRow(), 501);
  ASSERT_NE(poison, nullptr);
  EXPECT_EQ(poison->ceng, 25);
  b.Cast(19);  // 15 stacks more
  EXPECT_EQ(poison->ceng, 40);
  b.Cast(316);  // doubled
  EXPECT_EQ(poison->ceng, 80);
  b.Cast(336, 10);  // 90% of attack, floor 100 at level 10
  ASSERT_NE(Buff::Find(b.TargetRow(), 502), nullptr);
  // 90% of attack gives 90, below the floor of 100. Bleeding is a buff of its own, so the 80
  // stacks of poison stay as they are.
  EXPECT_EQ(Buff::Find(b.TargetRow(), 502)->ceng, 100);
  EXPECT_EQ(poison->ceng, 80);
  // 325: the poison burst deals stacks × 3 as poison (resistance 40) and ends the poison.
  const int before = b.target().life;
  b.Cast(325);
  // 80 stacks × 3 make 240, and the 40% resistance takes 96 of them.
  EXPECT_EQ(before - b.target().life, 144);
  EXPECT_EQ(Buff::Find(b.TargetRow(), 501), nullptr);
  EXPECT_EQ(b.world.store->GetInt32("spe_num2"), 1);  // 19 gave its charge
}

// The hero's poison cloud: the skill's value in percent of attack, taken whole, at least 5 stacks
// per level.
TEST(SkillCatalogue, PoisonCloudStacks) {
  struct Case {
    int lv, attack, stacks;
    const char* why;
  };
  const Case cases[] = {
      {1, 103, 25, "25% of 103 is 25.75"},
      {4, 100, 40, "40% of 100"},
      {4, 30, 20, "40% of 30 is 12, below the floor of 20"},
  };
  for (const Case& c : cases) {
    SkillBattle b;
    b.hero().att = c.attack;
    b.Cast(305, c.lv);
    const Buff* poison = Buff::Find(b.TargetRow(), 501);
    ASSERT_NE(poison, nullptr) << c.why;
    EXPECT_EQ(poison->ceng, c.stacks) << c.why;
  }
}

TEST(SkillCatalogue, StatCuts) {
  struct Case {
    int id, def, add_def_after;
  };
  // The cut lands in add_def as a negative number, next to the base value. Small defences meet a
  // minimum: half of 9 is raised to 5, and 13% of 20, which is 2.6, becomes 3.
  const Case cases[] = {
      {302, 20, -13},  // 8% of attack + 5
      {313, 20, -10},  // half of 20
      {313, 9, -5},    // below 10: 5
      {304, 20, -3},   // 13% of 20 is below 3 per level
      {304, 100, -13},
  };
  for (const Case& c : cases) {
    SkillBattle b;
    b.target().def = c.def;
    b.Cast(c.id);
    EXPECT_EQ(b.target().add_def, c.add_def_after) << c.id << " at defence " << c.def;
  }
  SkillBattle b;
  b.target().def = 100;
  // Skill 304 also gives the caster a buff worth what it cut: 13% of 100.
  b.Cast(304);
  ASSERT_NE(Buff::Find(b.HeroRow(), 304), nullptr);
  EXPECT_FLOAT_EQ(Buff::Find(b.HeroRow(), 304)->att_num, 13);
}

TEST(SkillCatalogue, SwapOfAttackAndDefence) {
  struct Case {
    int att, def, att_after, def_after;
  };
  // Attack never drops to 0 by the swap: a defence of 0 turns into an attack of 1, the same as a
  // defence of 1.
  for (const Case& c : {Case{50, 0, 1, 50}, Case{50, 1, 1, 50}, Case{50, 30, 30, 50}}) {
    SkillBattle b;
    b.target().att = c.att;
    b.target().def = c.def;
    b.Cast(303);
    EXPECT_EQ(b.target().att, c.att_after) << c.def;
    EXPECT_EQ(b.target().def, c.def_after) << c.def;
  }
}

TEST(SkillCatalogue, WhirlwindStopsAtTheKillAndBleedsAtLeastItsLevel) {
  {
    SkillBattle b;
    // Three hits of 10 bleed 0.5 each, 1.5 in all, which is below the talent's level of 3 and so
    // becomes 3.
    SkillBattle::SetRow(6, {{"num", 5}, {"num_lv", 0}});   // 5% of each hit bleeds
    SkillBattle::SetRow(2, {{"num", 10}, {"num_lv", 0}});  // hits of 10
    b.hero().tal = {{"6", 3}};
    b.target().def = 0;
    b.Cast(2);
    EXPECT_EQ(b.target().life, 1000 - 30);
    ASSERT_NE(Buff::Find(b.TargetRow(), 502), nullptr);
    EXPECT_EQ(Buff::Find(b.TargetRow(), 502)->ceng, 3) << "1.5 raised to the level";
  }
  SkillBattle b;
  b.hero().tal = {{"6", 3}};
  // The first hit of 43 - 20 = 23 already kills, so the remaining hits and the bleeding must not
  // follow.
  b.target().life = 5;
  b.Cast(2);
  EXPECT_EQ(Buff::Find(b.TargetRow(), 502), nullptr) << "a kill on the first hit: no bleeding";
  EXPECT_EQ(b.target().isoverdie, 1);
}

TEST(SkillCatalogue, FinisherSpendsTheCharges) {
  struct Case {
    int charges, damage;
  };
  for (const Case& c : {Case{0, 280}, Case{3, 424}}) {
    SkillBattle b;
    // The charges live in the store, not on the hero, and the cast sets them back to 0. Three
    // charges give 3 × 48 + 300 = 444%, less 20 defence 424.
    b.world.store->SetInt("spe_num2", c.charges);
    EXPECT_EQ(b.Damage(71), c.damage) << c.charges;  // (charges × 48 + 300)% of attack
    EXPECT_EQ(b.world.store->GetInt32("spe_num2"), 0);
  }
}

TEST(SkillCatalogue, SacrificeTurnsLifeIntoEnergy) {
  struct Case {
    int life, lost, energy;
  };
  // The price is 30 life here but leaves at least 1: from 20 it takes 19, and at 1 it takes
  // nothing. Energy follows the life really lost, so 19 × 1.2 = 22.8 gives 22.
  for (const Case& c : {Case{100, 30, 36}, Case{20, 19, 22}, Case{1, 0, 0}}) {
    SkillBattle b;
    b.hero().life = c.life;
    // High enough that the maximum does not cut the energy gained.
    b.hero().max_neng = 1000;
    b.hero().neng = 0;
    b.Cast(314, 1);  // 1.2 energy per life
    EXPECT_EQ(c.life - b.hero().life, c.lost) << c.life;
    EXPECT_EQ(b.hero().neng, c.energy) << c.life;
  }
}

TEST(SkillCatalogue, ExecuteTriplesOnlyBelowThirtyPercent) {
  struct Case {
    int life, damage;
  };
  // 90% of attack, against defence 20; tripled 270%.
  for (const Case& c : {Case{301, 70}, Case{300, 70}, Case{299, 250}}) {
    SkillBattle b;
    // Makes the border fall at exactly 300. At 300 the hit is still 90 - 20 = 70; at 299 it is 270
    // - 20 = 250, as defence is taken once, after the tripling.
    b.target().max_life = 1000;
    b.target().life = c.life;
    EXPECT_EQ(b.Damage(318), c.damage) << c.life;
  }
}

TEST(SkillCatalogue, RecoilHitsTheCasterUnlessItKilled) {
  SkillBattle b;
  b.Cast(317);  // 220% of attack
  EXPECT_EQ(b.target().life, 1000 - 200);
  // The recoil is the same 220, reduced by the caster's own defence: 220 - 100 = 120.
  EXPECT_EQ(b.hero().life, 1000 - 120) << "the caster's defence is 100";
  SkillBattle k;
  // Dies from the hit, and a kill must leave the caster unhurt.
  k.target().life = 10;
  k.Cast(317);
  EXPECT_EQ(k.hero().life, 1000);
}

TEST(SkillCatalogue, KnockBackDisengages) {
  SkillBattle b;
  // Engaged first, or the check below would pass without the skill doing anything.
  b.target().isAtt = true;
  b.Cast(326);
  EXPECT_FALSE(b.target().isAtt);
  EXPECT_LT(b.target().life, 1000);
}

TEST(SkillCatalogue, SwitchedHealingGoesToTheLowestAlly) {
  SkillBattle b;
  b.mer().max_life = 1000;
  b.mer().life = 100;
  b.hero().life = 500;
  // The companion is worse off, yet without the switch the heal stays with the caster: 17% of 1000
  // on top of 500.
  b.Cast(352);
  EXPECT_EQ(b.hero().life, 670) << "not switched: the caster";
  EXPECT_EQ(b.mer().life, 100);

  Json save = *core::StaticSave::Read(*b.world.store);
  // The hero's switch is kept in the save by skill number; this test sets feature 16 along with it
  // before casting again.
  save["user_sk_def"] = {{"352", 1}};
  core::StaticSave::Write(*b.world.store, save);
  b.hero().tal["fea16"] = 1;
  b.Cast(352);
  EXPECT_EQ(b.hero().life, 670);
  // This companion was not given round numbers, so its maximum is asked for instead of taken as
  // 1000. The buff moves with the heal, as the two lines below check.
  EXPECT_EQ(b.mer().life, 100 + b.mer().GetMaxAttr(1) * 17 / 100);
  EXPECT_NE(Buff::Find(b.mer().BuffRow(), 352), nullptr);
  EXPECT_EQ(Buff::Find(b.HeroRow(), 352), nullptr);
}

// A companion's switch is its own: the hero's does not move a companion's cast.
TEST(SkillCatalogue, ACompanionsSwitchSendsItsHealingToTheHero) {
  SkillBattle b;
  // Gives the companion a maximum life of 1000, from which the 11% is reckoned whoever is healed.
  SkillBattle::Calm(b.mer());
  b.hero().life = 100;
  Json save = *core::StaticSave::Read(*b.world.store);
  save["user_sk_def"] = {{"53", 1}};
  core::StaticSave::Write(*b.world.store, save);
  b.mer().life = 900;
  b.Cast(53, 1, &b.mer());
  // 900 + 110 would be 1010; the heal stops at the maximum. The hero's switch is on but has no say
  // in a companion's cast.
  EXPECT_EQ(b.mer().life, 1000);
  EXPECT_EQ(b.hero().life, 100);

  // Companions read their own entry. The hero's is still set, so this one alone makes the
  // difference.
  save["mer_sk_def"] = {{"53", 1}};
  core::StaticSave::Write(*b.world.store, save);
  b.mer().life = 900;
  b.Cast(53, 1, &b.mer());
  EXPECT_EQ(b.mer().life, 900);
  EXPECT_EQ(b.hero().life, 100 + 110) << "11% of the caster's maximum life";
}

TEST(SkillCatalogue, ShadowStrikeClearsItsSlotOnlyWhenCastFromOne) {
  SkillBattle b;
  // Makes the chance certain, so the slot is cleared on this cast without a random draw.
  SkillBattle::SetRow(20, {{"num", 100}, {"num_lv", 0}});  // always
  b.hero().tal = {{"20", 1}};
  platform::Node* n = b.world.Find("Bottom")->AddChild(std::make_unique<platform::Node>("3"));
  skills::Skill* slot = n->Add<skills::Skill>();
  // A cooldown that is still running; the talent has to end it through the slot handed to the
  // cast.
  slot->cooling = 3;
  b.Cast(3, 1, nullptr, nullptr, slot);
  EXPECT_EQ(slot->cooling, 0);
  const int before = b.target().life;
  b.Cast(3);  // from an on-hit trigger: no slot
  EXPECT_LT(b.target().life, before);
  // One charge from each of the two casts, so the one without a slot did its full work.
  EXPECT_EQ(b.world.store->GetInt32("spe_num2"), 2);
}

TEST(SkillCatalogue, SoundsByNumber) {
  struct Case {
    int audio;
    const char* clip;
  };
  for (const Case& c : {Case{1, "Sound/hit"}, Case{5, "Sound/lightning"}, Case{9, "Sound/buff"},
                        Case{0, ""}, Case{10, "Sound/hit"}}) {
    SkillBattle b;
    SkillBattle::SetRow(341, {{"audio", c.audio}});
    const int plays = b.world.audio.plays;
    b.Cast(341);
    EXPECT_EQ(b.world.audio.plays - plays, *c.clip ? 1 : 0) << c.audio;
    if (*c.clip) {
      EXPECT_EQ(b.world.audio.last_clip, c.clip);
    }
  }
}

}  // namespace
