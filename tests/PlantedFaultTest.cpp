// One fault planted in a copy of the shipped tables: the full rule set must report exactly it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DataRules.h"

namespace {

using namespace datacheck;
using namespace datarules;

struct Planted {
  const char* name;
  std::function<void(Tables&)> plant;
  std::vector<std::string> expected;
};

Json& At(Tables& t, const std::string& file, const std::string& path) {
  Json* j = &t.at(file);
  for (auto seg : SplitPath(path))
    j = j->is_array() ? &(*j)[std::stoul(std::string(seg))] : &(*j)[std::string(seg)];
  return *j;
}

class PlantedFault : public testing::TestWithParam<Planted> {};

TEST_P(PlantedFault, IsReportedAlone) {
  Tables t = Shipped();
  GetParam().plant(t);
  EXPECT_THAT(CheckTables(t, AllRules()), testing::ElementsAreArray(GetParam().expected));
}

const Planted kPlanted[] = {
    {"PotionWithoutText",
     [](Tables& t) { At(t, "Equip.json", "20000/203").erase("describe"); },
     {"Equip.json: 20000/203: missing describe"}},
    {"HeroUnlockedPastTheLevels",
     [](Tables& t) { At(t, "User.json", "user/3/lv") = 16; },
     {"User.json: user/3/lv: 16 is outside 1 to 15"}},
    {"MissingFixedSkill",
     [](Tables& t) { At(t, "User.json", "skill").erase("521"); },
     {"User.json skill: missing 521, which the game names"}},
    {"DungeonBossGap",
     [](Tables& t) { At(t, "Level.json", "2/1/enemy_over_boss").erase("100"); },
     {"Level.json: 2/1/enemy_over_boss: no boss at 100 kills"}},
    {"DungeonBossNeverReached",
     [](Tables& t) {
       At(t, "Level.json", "2/1/enemy_over_boss/120") =
           At(t, "Level.json", "2/1/enemy_over_boss/100");
     },
     {"Level.json: 2/1/enemy_over_boss/120: not a multiple of 50 below the kill target, never "
      "reached"}},
    {"LevelCount",
     [](Tables& t) { At(t, "Level.json", "1").erase("15"); },
     {"Level.json: 1: has 14 levels, the game expects 15"}},
    {"DropsForOneDifficultyMissing",
     [](Tables& t) { At(t, "Level.json", "1/3/equip").erase("3"); },
     {"Level.json: 1/3/equip: no drops for difficulty 3"}},
    {"PlaceholderWithoutValue",
     [](Tables& t) { At(t, "User.json", "skill/1/describe") = "获得A点护盾，持续C回合"; },
     {"User.json: skill/1/describe: uses C without num_c"}},
    {"StrayLetterInDescription",
     [](Tables& t) { At(t, "User.json", "skill/341/describe") = "造成A%攻击力的火焰伤害（BOSS）"; },
     {"User.json: skill/341/describe: stray letter 'B'",
      "User.json: skill/341/describe: stray letter 'O'",
      "User.json: skill/341/describe: stray letter 'S'"}},
    {"ThirdValueWithoutNumE",
     [](Tables& t) {
       At(t, "User.json", "skill/3/describe") = "造成A%攻击力的物理伤害，持续E回合";
     },
     {"User.json: skill/3/describe: uses E without num_e"}},
    {"OfferLetterInCurrentDescription",
     [](Tables& t) {
       At(t, "User.json", "skill/3/describe") = "造成A%（每级+B%）攻击力的物理伤害";
     },
     {"User.json: skill/3/describe: stray letter 'B'"}},
    {"CardTextFaults",
     [](Tables& t) {
       At(t, "User.json", "skill/338/describe") = "召唤霜狼（攻击A，生命为A的10倍)";
       At(t, "User.json", "skill/338/describe2") = "召唤霜狼，攻击A，每级+B";
     },
     {"User.json: skill/338/describe: half-width bracket, write （ ）",
      "User.json: skill/338/describe: a number right after A的",
      "User.json: skill/338/describe2: B outside a step （每级+B…）"}},
    {"SkillNamedLikeATalent",
     [](Tables& t) { At(t, "User.json", "skill/512/name") = "致命"; },
     {"User.json: skill/512/name: the name of Talent.json talent/7/name"}},
    {"SkillIdDiffersFromKey",
     [](Tables& t) { At(t, "User.json", "skill/302/id") = 303; },
     {"User.json: skill/302: id differs from its key"}},
    {"SkillTypeOutOfRange",
     [](Tables& t) { At(t, "User.json", "skill/302/type") = 5; },
     {"User.json: skill/302: type must be 1 to 4"}},
    {"SkillOutsideTheFamilies",
     [](Tables& t) {
       At(t, "User.json", "skill/200") = At(t, "User.json", "skill/302");
       At(t, "User.json", "skill/200/id") = 200;
     },
     {"User.json: skill/200: id is in no skill family (1-99, 300-399, 500-599)"}},
    {"ClassSkillMadeAttributePassive",
     [](Tables& t) { At(t, "User.json", "skill/14/type") = 4; },
     {"User.json: skill/14: an attribute passive needs an id below 100 that is no class skill"}},
    {"ClassSkillRowMissing",
     [](Tables& t) { At(t, "User.json", "skill").erase("73"); },
     {"User.json: user/3/skill/5/2/id: 73 is not in User.json skill",
      "User.json skill: missing 73, which the game names"}},
    {"TierTooSmall",
     [](Tables& t) { At(t, "User.json", "public_skill/1") = Json::array({302}); },
     {"User.json: public_skill/1: needs at least 2 skills"}},
    {"SkillInTwoTiers",
     [](Tables& t) { At(t, "User.json", "att_public_skill/3").push_back(301); },
     {"User.json: att_public_skill/3: 301 is already offered in att_public_skill/0"}},
    {"ClassSkillMissingFromTree",
     [](Tables& t) { At(t, "User.json", "user/2/skill/4/4/id") = 0; },
     {"User.json: user/2/skill/5/4: prerequisite 71 is not in the hero's tree",
      "User.json: user/2/skill: class skill 71 is missing from the tree"}},
    {"TalentMissingFromTree",
     [](Tables& t) { At(t, "Talent.json", "talent_num/3/2/id") = 0; },
     {"Talent.json: talent_num/4/2: prerequisite 17 is not in the talent tree",
      "Talent.json: talent/17: must appear once in talent_num, found 0"}},
    {"SuitStoneWithoutSuit",
     [](Tables& t) { At(t, "Equip.json", "2").erase("406"); },
     {"Equip.json: 20000/406: suit stone without suit 406"}},
    {"CastingAPassive",
     [](Tables& t) {
       At(t, "Equip.json", "1/64/skill") =
           Json::parse(R"({"309": {"type": 3, "num": 5, "lv": 1}})");
     },
     {"Equip.json: 1/64/skill/309: skill 309 is passive and cannot be cast"}},
    {"RunewordWithNonRune",
     [](Tables& t) {
       At(t, "Equip.json", "3/16_301") = At(t, "Equip.json", "3/16_17");
       At(t, "Equip.json", "3/16_301/name") = "曙光";  // a name of its own: only the part is wrong
     },
     {"Equip.json: 3/16_301: part 301 is not a gem or rune"}},
    {"StoryTaskWithoutDifficultyReward",
     [](Tables& t) { At(t, "Task.json", "2/11/diff") = 2; },
     {"Task.json: 2/11: task 45 has no reward for difficulty 2"}},
    {"FirstSaveMercenaryDisagrees",
     [](Tables& t) { At(t, "User.json", "mercenary/1/skill/1") = 301; },
     {"User.json: mercenary/1/skill/1: must be 322 (the first save gives mercenary 1 skill 322)"}},
    {"EnemySkillWithoutCooldown",
     [](Tables& t) { At(t, "User.json", "skill/535/enemy_cooling_time") = 0; },
     {"Enemy.json: enemy/20/skill/2/535: skill 535 has no enemy_cooling_time and would be used "
      "every turn",
      "Enemy.json: enemy/20/skill/3/535: skill 535 has no enemy_cooling_time and would be used "
      "every turn",
      "Enemy.json: enemy/40/skill/1/535: skill 535 has no enemy_cooling_time and would be used "
      "every turn",
      "Enemy.json: enemy/40/skill/2/535: skill 535 has no enemy_cooling_time and would be used "
      "every turn",
      "Enemy.json: enemy/40/skill/3/535: skill 535 has no enemy_cooling_time and would be used "
      "every turn"}},
    {"EntryCodeItemsCannotCarry",
     [](Tables& t) { At(t, "Equip.json", "1/63/spe/26") = 4; },
     {"Equip.json: 1/63/spe/26: not an entry code an item can carry"}},
    {"QualityCutAddsEntries",
     [](Tables& t) { At(t, "Equip.json", "1/61/quality_num") = -1; },
     {"Equip.json: 1/61: quality_num must be 0 to max_quality - 1"}},
    {"SlotWithoutTemplates",
     [](Tables& t) {
       for (auto& [id, row] : At(t, "Equip.json", "1").items())
         if (row["type"] == 6) row["type"] = 5;
     },
     {"Equip.json: 1: no template for slot 6"}},
    {"QualityBoundsCrossed",
     [](Tables& t) { At(t, "Equip.json", "1/11/max_quality") = 7; },
     {"Equip.json: 1/11: needs 1 <= quality <= max <= 6"}},
    // Values: the right type, the wrong number, name or code.
    {"EnemyNamedTodo",
     [](Tables& t) { At(t, "Enemy.json", "enemy/1/name") = "TODO"; },
     {"Enemy.json: enemy/1/name: \"TODO\" is not a name for the player"}},
    {"TwoEnemiesShareAName",
     [](Tables& t) { At(t, "Enemy.json", "enemy/2/name") = "骷髅战士"; },
     {"Enemy.json: enemy/2/name: \"骷髅战士\" is also the name of enemy/1/name"}},
    {"HeroWithAnEmptyName",
     [](Tables& t) { At(t, "User.json", "user/3/name") = " "; },
     {"User.json: user/3/name: \" \" is not a name for the player"}},
    {"EnemyWithoutLife",
     [](Tables& t) { At(t, "Enemy.json", "enemy/3/life") = 0; },
     {"Enemy.json: enemy/3/life: 0 is outside 1 to 1000000000"}},
    {"NegativeEnemyAttack",
     [](Tables& t) { At(t, "Enemy.json", "enemy/3/att") = -5; },
     {"Enemy.json: enemy/3/att: -5 is outside 0 to 1000000000"}},
    {"UnknownAchievementStat",
     [](Tables& t) { At(t, "Level.json", "4/1/lv/type") = 99; },
     {"Level.json: 4/1/lv/type: 99 is not a stat code"}},
    {"UnknownArtifactCode",
     [](Tables& t) { At(t, "Equip.json", "3000/1/spe/77") = 5; },
     {"Equip.json: 3000/1/spe/77: 77 is not an artifact code"}},
    {"TaskOnNoEnemy",
     [](Tables& t) {
       At(t, "Task.json", "1/99999") = At(t, "Task.json", "1/1");
       At(t, "Task.json", "1/99999/name") = "讨伐幽灵";
     },
     {"Task.json: 1/99999: 99999 is not in Enemy.json enemy"}},
    {"ResourceDungeonWithoutLevels",
     [](Tables& t) { At(t, "Level.json", "5/2/max_lv") = 0; },
     {"Level.json: 5/2/max_lv: 0 is outside 1 to 1000"}},
    {"FreeSale",
     [](Tables& t) { At(t, "Equip.json", "1/12/money") = 0; },
     {"Equip.json: 1/12/money: 0 is outside 1 to 1000000000"}},
    {"NegativeBaseValue",
     [](Tables& t) { At(t, "Equip.json", "1/13/num") = -3; },
     {"Equip.json: 1/13/num: -3 is outside 1 to 1000000000"}},
    {"FreeShopItem",
     [](Tables& t) { At(t, "Task.json", "3/0/equip/81") = 0; },
     {"Task.json: 3/0/equip/81: 0 is outside 1 to 1000000000"}},
    {"MaterialRaisesNoStat",
     [](Tables& t) { At(t, "Equip.json", "20000/1/add_type") = 0; },
     {"Equip.json: 20000/1/add_type: 0 is not a stat code"}},
    {"SuitBonusOfNoStat",
     [](Tables& t) { At(t, "Equip.json", "2/401/lv/0/add_type") = 44; },
     {"Equip.json: 2/401/lv/0/add_type: 44 is not a stat code"}},
    {"SuitOfSevenPieces",
     [](Tables& t) { At(t, "Equip.json", "2/401/lv/0/num") = 7; },
     {"Equip.json: 2/401/lv/0/num: 7 is outside 2 to 6"}},
    {"NegativeCooldown",
     [](Tables& t) { At(t, "User.json", "skill/301/cooling_time") = -1; },
     {"User.json: skill/301/cooling_time: -1 is outside 0 to 1000000000"}},
    {"NegativeEnergyCost",
     [](Tables& t) { At(t, "User.json", "skill/302/neng") = -4; },
     {"User.json: skill/302/neng: -4 is outside 0 to 1000000000"}},
    {"NegativeEnemyCooldown",
     [](Tables& t) { At(t, "User.json", "skill/302/enemy_cooling_time") = -2; },
     {"User.json: skill/302/enemy_cooling_time: -2 is outside 0 to 1000000000"}},
    {"SkillWithoutLevels",
     [](Tables& t) { At(t, "User.json", "skill/302/max_lv") = 0; },
     {"User.json: skill/302/max_lv: 0 is outside 1 to 50"}},
    {"FreeTalent",
     [](Tables& t) { At(t, "Talent.json", "talent/1/masonry") = 0; },
     {"Talent.json: talent/1/masonry: 0 is outside 1 to 1000000000"}},
    {"EffectWithoutItsRow",
     [](Tables& t) {
       // Poison's row goes, and with it every enemy's use of it.
       At(t, "User.json", "skill").erase("501");
       for (auto& enemy : At(t, "Enemy.json", "enemy"))
         if (enemy.contains("skill"))
           for (auto& list : enemy["skill"]) list.erase("501");
     },
     {"User.json skill: missing 501, which buff 501 acts on"}},
    {"FeatureBuffWithoutItsFeature",
     [](Tables& t) { At(t, "User.json", "feature").erase("14"); },
     {"User.json feature: missing 14, which buff 20014 acts on"}},
    {"AnimationOfNothing",
     [](Tables& t) { At(t, "User.json", "skill/302/anim") = "Run/NoSuchHit"; },
     {"User.json: skill/302/anim: no picture or prefab Run/NoSuchHit"}},
    {"SoundOfNothing",
     [](Tables& t) { At(t, "User.json", "skill/302/audio") = 10; },
     {"User.json: skill/302/audio: 10 names no battle sound"}},
    {"IconBeyondTheSheet",
     [](Tables& t) { At(t, "User.json", "skill/302/ico") = 400; },
     {"User.json: skill/302/ico: 400 is beyond the icon sheet of 400"}},
    {"EnemyWithoutAHardList",
     [](Tables& t) { At(t, "Enemy.json", "enemy/1/skill").erase("3"); },
     {"Enemy.json: enemy/1/skill: no list for difficulty 3"}},
    {"EnemyUsingARunSkill",
     [](Tables& t) {
       At(t, "Enemy.json", "enemy/1/skill/2") = Json{{"305", 1}};
     },
     {"Enemy.json: enemy/1/skill/2/305: skill 305 is no enemy skill (ids 500 to 599)"}},
    {"EnemySkillAtLevelZero",
     [](Tables& t) { At(t, "Enemy.json", "enemy/40/skill/1/535") = 0; },
     {"Enemy.json: enemy/40/skill/1/535: 0 is outside 1 to 20"}},
};

INSTANTIATE_TEST_SUITE_P(DataTables, PlantedFault, testing::ValuesIn(kPlanted),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
