#pragma once
// A battle scene whose hero and first enemy have round numbers, for casting skills by hand.
#include <string>

#include "LevelStart.h"
#include "TestWorld.h"
#include "battle/AttRunLv.h"
#include "battle/Buff.h"
#include "battle/Enemy.h"
#include "battle/SkillBook.h"
#include "battle/User.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "skills/StaticSkill.h"

struct SkillBattle {
  SkillBattle() {
    StartLevel(world);
    // A player who has seen the first run's hints: they would cover the battle.
    if (platform::Node* skip = world.Find("Guide/Box/Skip"); skip->ShownInTree()) {
      world.engine->Tap(skip);
      world.Frames(1);
    }
    Calm(hero());
    hero().def = 100;
    for (int i = 1; i <= 4; ++i) Calm(slot(i));
    // Defence 20 and one resistance per kind, so each damage kind leaves its own mark.
    battle::Enemy& e = target();
    e.def = 20;
    e.resistance1 = 10;  // lightning
    e.resistance2 = 20;  // fire
    e.resistance3 = 50;  // cold
    e.resistance4 = 40;  // poison
  }

  // Attack 100, life 1000 of 1000, no crits, steals, shields, talents or resistances.
  static void Calm(battle::Attribute& u) {
    u.att = 100;
    u.def = 0;
    u.add_att = u.add_def = u.add_max_life = 0;
    u.att_per = u.def_per = u.life_per = 0;
    u.fatal_att = u.overwhelming = u.att_life = u.dodge = u.reduce = 0;
    u.treat = u.vulnerability = u.shield = 0;
    for (int i = 1; i <= 4; ++i) u.Resistance(i) = 0;
    u.max_life = u.life = 1000;
    u.tal = platform::Json::object();
  }

  battle::User& hero() const { return *world.Find("Bottom")->Get<battle::User>(); }
  battle::User& mer() const { return *world.Find("Users/Mer")->Get<battle::User>(); }
  battle::Enemy& slot(int i) const {
    return *world.Find("Y" + std::to_string(i) + "/Enemy")->Get<battle::Enemy>();
  }
  battle::Enemy& target() const { return slot(1); }
  platform::Node* HeroRow() const { return hero().BuffRow(); }
  platform::Node* TargetRow() const { return target().DeBuffRow(); }

  // Changes a skill row of the loaded table (the book is built again).
  static void SetRow(int id, const platform::Json& patch) {
    (*core::Tool::Instance->userJob)["skill"][std::to_string(id)].update(patch);
    ++core::Tool::tables_loaded;
  }
  static const battle::SkillDef& Row(int id) { return *battle::SkillBook::Current().Find(id); }

  void Cast(int id, int lv = 1, battle::User* caster = nullptr, battle::Enemy* enemy = nullptr,
            skills::Skill* slot_used = nullptr) {
    const battle::SkillDef& row = Row(id);
    battle::Enemy* e = enemy ? enemy : (row.type == 3 ? &target() : nullptr);
    skills::StaticSkill::SkillClickRun(row, lv, row.type, caster ? *caster : hero(), id, e,
                                       slot_used);
  }
  // Damage the target took from one cast.
  int Damage(int id, int lv = 1) {
    const int before = target().life;
    Cast(id, lv);
    return before - target().life;
  }

  TestWorld world;
};
