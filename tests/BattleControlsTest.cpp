// The battle screen's controls in a real battle scene: potions, the skill list with deletion,
// the attribute sheet, automatic play's options, surrender and the developer's test buttons.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "FloatTexts.h"
#include "ScopedValue.h"
#include "SkillBattle.h"
#include "battle/AttrSheet.h"
#include "battle/Buff.h"
#include "battle/Medicament.h"
#include "battle/UserBtn.h"
#include "platform/Widgets.h"
#include "skills/RunSkillSystem.h"
#include "skills/Skill.h"
#include "skills/SkillStore.h"

namespace {

using platform::Json;

struct Controls : SkillBattle {
  battle::AttRunLv& run() const { return *battle::AttRunLv::Instance; }
  skills::RunSkillSystem& skills() const {
    return dynamic_cast<skills::RunSkillSystem&>(run().Skills());
  }
  skills::Skill& slot(int id) {
    if (!skills().BarSlot(id)) skills().AddSkill(hero(), id, 1);
    return *skills().BarSlot(id);
  }
  void Tap(const std::string& path) {
    ASSERT_TRUE(world.engine->Tap(world.Find(path))) << path;
    world.Frames(1);
  }
  bool Shown(const std::string& path) const { return world.Find(path)->ShownInTree(); }
  std::string Text(const std::string& path) const {
    return world.Find(path)->GetInChildren<platform::Label>()->text();
  }
  std::string Sprite(const std::string& path) const {
    return world.Find(path)->Get<platform::Image>()->sprite();
  }
  int FreePositions() const {
    int n = 0;
    for (const auto& child : world.Find("Bottom/SkillBtn/Skills")->Children())
      if (!child->Dying() && !child->Get<skills::Skill>()) ++n;
    return n;
  }
  // Opens the skill list and picks skill `id` in it.
  void Pick(int id) {
    Tap("Bottom/User/Skills");
    Tap("UserDes/Skills/" + std::to_string(id));
  }
  void ConfirmDelete() {
    Tap("UserDes/DesSkill/Del");
    ASSERT_NE(world.Find("TalkSelect"), nullptr) << "the deletion is asked first";
    EXPECT_EQ(Text("TalkSelect/Box/Text"),
              "是否确定删除技能「" + Text("UserDes/DesSkill/Name") + "」")
        << "the question names the skill";
    Tap("TalkSelect/Box/Btn1");
  }
};

// The expected values follow 10 % of the maximum plus 3 % per talent level, raised to 35 when
// lower: 400 gives 40, 349 gives 34.9 and so 35, 300 at level 1 gives 13 % or 39, and 1000 at
// level 5 gives 25 % or 250.
TEST(Potion, HealsAShareOfTheMaximumWithAFloorOf35) {
  struct Case {
    int64_t most;
    int talent;
    int64_t gives;
  } cases[] = {{200, 0, 35}, {400, 0, 40}, {349, 0, 35},
               {350, 0, 35}, {300, 1, 39}, {1000, 5, 250}};
  for (const Case& c : cases)
    EXPECT_EQ(battle::Medicament::Amount(c.most, c.talent), c.gives) << c.most << " " << c.talent;
}

// With a maximum of 400 the potion gives 40, so 100 becomes 140. The one M1 potion in stock is
// then gone, and the second tap must change nothing.
TEST(Potion, DrinkingTakesOneAndUsesNoTurn) {
  Controls r;
  r.hero().max_life = 400;
  r.hero().life = 100;
  r.hero().neng = 0;
  r.world.store->SetInt("m1", 1);
  r.world.store->SetInt("m2", 2);
  const int enemy_life = r.target().life;
  const int clicks = r.world.audio.plays;
  r.Tap("Bottom/TopAtt/M1");
  EXPECT_EQ(r.world.audio.plays, clicks) << "a potion makes no click";
  EXPECT_EQ(r.hero().life, 140);
  EXPECT_EQ(r.world.store->GetInt("m1"), 0);
  EXPECT_EQ(r.Text("Bottom/TopAtt/M1/Num"), "0/" + std::to_string(r.world.store->GetInt("m_max1")));
  r.Tap("Bottom/TopAtt/M1");
  EXPECT_EQ(r.hero().life, 140) << "no potion left: nothing";
  r.Tap("Bottom/TopAtt/M2");
  // From 0, the potion gives the floor of 35, cut at the maximum when that is smaller.
  EXPECT_EQ(r.hero().neng, std::min(35, r.hero().GetMaxAttr(2)));
  EXPECT_EQ(r.world.store->GetInt("m2"), 1);
  EXPECT_EQ(r.target().life, enemy_life);
  EXPECT_FALSE(r.target().isAtt) << "no enemy was engaged: no turn passed";
}

TEST(Potion, AFullBarIsRefusedAndTheNumberIsWhatWasGained) {
  Controls r;
  battle::User& h = r.hero();
  r.world.store->SetInt("m1", 1);
  r.world.store->SetInt("m2", 2);
  h.life = h.GetMaxAttr(1);
  h.neng = h.GetMaxAttr(2);
  struct Case {
    const char* path;
    const char* key;
    const char* prompt;
  } cases[] = {{"Bottom/TopAtt/M1", "m1", "生命已满，无需饮用"},
               {"Bottom/TopAtt/M2", "m2", "魔力已满，无需饮用"}};
  for (const Case& c : cases) {
    const int64_t left = r.world.store->GetInt(c.key);
    r.Tap(c.path);
    EXPECT_EQ(r.world.store->GetInt(c.key), left) << c.path;
    EXPECT_EQ(r.Text("Prompt"), c.prompt);
  }

  h.neng = h.GetMaxAttr(2) - 10;
  r.Tap("Bottom/TopAtt/M2");
  EXPECT_EQ(r.world.store->GetInt("m2"), 1);
  EXPECT_EQ(h.neng, h.GetMaxAttr(2));
  std::vector<std::string> numbers;
  for (const Floating& f : FloatTextsOver(r.world, 1)) numbers.push_back(f.text);
  EXPECT_EQ(numbers, std::vector<std::string>{"<color=#4C4CFF>+10</color>"})
      << "a potion of 35 that fills 10 says +10";
}

TEST(SkillList, ClassSkillsStayRunSkillsGoAfterTheQuestion) {
  Controls r;
  r.slot(306);
  r.Pick(1);
  EXPECT_EQ(r.world.engine->Panels().Top(), r.world.Find("UserDes"));
  EXPECT_EQ(r.Text("UserDes/DesSkill/Name"), r.Row(1).name);
  EXPECT_FALSE(r.Shown("UserDes/DesSkill/Del")) << "a class skill has no delete button";
  EXPECT_TRUE(r.Shown("UserDes/DesSkill/SkillAuto")) << "an active skill may be automated";

  r.Tap("Bottom/User/Skills");
  r.Tap("UserDes/DesSkill/Del");
  EXPECT_EQ(r.Text("Prompt"), "请选择要删除的技能");
  EXPECT_EQ(r.world.Find("TalkSelect"), nullptr) << "nothing chosen: nothing asked";

  const int free_before = r.FreePositions();
  r.Pick(306);
  EXPECT_FALSE(r.Shown("UserDes/DesSkill/SkillAuto")) << "a passive is never automated";
  r.Tap("UserDes/DesSkill/Del");
  r.Tap("TalkSelect/Box/Btn2");
  EXPECT_NE(r.skills().BarSlot(306), nullptr) << "declined";
  r.ConfirmDelete();
  EXPECT_EQ(r.skills().BarSlot(306), nullptr);
  EXPECT_FALSE(skills::SkillStore::Read(*r.world.store).contains("306"));
  EXPECT_EQ(r.world.Find("UserDes/Skills/306"), nullptr);
  EXPECT_EQ(r.FreePositions(), free_before + 1);
  EXPECT_EQ(r.Text("UserDes/DesSkill/Name"), "");
  EXPECT_EQ(r.world.Find("UserDes/DesSkill/Del")->Get<battle::UserBtn>()->id, 0);
  EXPECT_NE(r.skills().BarSlot(1), nullptr);
}

TEST(SkillList, DeletingTheArmedSkillDisarmsIt) {
  Controls r;
  // Plenty of neng, so that its cost cannot keep the skill from being armed.
  r.hero().neng = 1000;
  r.slot(339);
  // The test needs a skill that waits for a target after its tap. If the data gave 339 another
  // type, the steps below would prove nothing, so it stops here.
  ASSERT_EQ(r.Row(339).type, 3);
  r.Tap("Bottom/SkillBtn/Skills/339");
  ASSERT_EQ(r.run().attSkillid, 339);
  ASSERT_TRUE(r.Shown("Y1/Enemy/Mz"));
  r.Pick(339);
  r.ConfirmDelete();
  // attSkillid is 0 when no skill is armed. The description and the target marker on the enemy
  // must go with it, or the next tap on an enemy would still look for the deleted skill.
  EXPECT_EQ(r.run().attSkillid, 0);
  EXPECT_FALSE(r.Shown("SkillDes"));
  EXPECT_FALSE(r.Shown("Y1/Enemy/Mz"));
  const int life = r.target().life;
  r.Tap("Y1/Enemy");
  EXPECT_LT(r.target().life, life) << "the next tap is an ordinary attack";
}

TEST(SkillList, APassiveSlotTakesBackExactlyWhatItGaveAndPickingItUpAgainDoesNotStack) {
  Controls r;
  const int life = r.hero().GetMaxAttr(1), neng = r.hero().GetMaxAttr(2);
  r.slot(306);
  // The kills are reported straight to the skill system, so the target stays in place and no turn
  // passes between them.
  for (int i = 0; i < 6; ++i) r.skills().EnemyDieSkill(r.target());
  // The gain of a kill may go to maximum life or to maximum neng, so only the sum is sure to have
  // grown.
  ASSERT_GT(r.hero().GetMaxAttr(1) + r.hero().GetMaxAttr(2), life + neng);
  const Json undo = skills::SkillStore::Read(*r.world.store)["306"]["undo"];
  EXPECT_EQ(undo.size(), 6u) << "each kill's gain is kept with the slot";

  r.Pick(306);
  r.ConfirmDelete();
  EXPECT_EQ(r.hero().GetMaxAttr(1), life);
  EXPECT_EQ(r.hero().GetMaxAttr(2), neng);
  r.slot(306);
  EXPECT_EQ(r.hero().GetMaxAttr(1) + r.hero().GetMaxAttr(2), life + neng)
      << "the new slot starts with nothing";
  // The same return is checked without the screen: RemoveSkill on the slot must take back the gain
  // by itself.
  r.skills().EnemyDieSkill(r.target());
  r.slot(306).RemoveSkill();
  EXPECT_EQ(r.hero().GetMaxAttr(1), life);
  EXPECT_EQ(r.hero().GetMaxAttr(2), neng);
}

TEST(SkillList, AResumedSlotStillTakesBackItsGifts) {
  Controls r;
  r.slot(306);
  for (int i = 0; i < 4; ++i) r.skills().EnemyDieSkill(r.target());
  const Json undo = skills::SkillStore::Read(*r.world.store)["306"]["undo"];
  // Each undo entry is a pair of attribute number and amount, summed here per number. These
  // numbers differ from those of GetMaxAttr: 3 here is maximum life, which GetMaxAttr calls 1, and
  // 4 is maximum neng, which it calls 2.
  int gift[5] = {};
  for (const Json& pair : undo) gift[pair[0].get<int>()] += pair[1].get<int>();

  r.world.engine->LoadScene("Att");  // the run resumes from the store
  r.world.Frames(5);
  ASSERT_EQ(r.world.store->GetInt("isrun"), 1);
  // Read after the resume, so these maxima already hold the gifts. The deletion must lower them by
  // exactly the sums stored before the scene was loaded.
  const int life = r.hero().GetMaxAttr(1), neng = r.hero().GetMaxAttr(2);
  ASSERT_NE(r.skills().BarSlot(306), nullptr);
  r.Pick(306);
  r.ConfirmDelete();
  EXPECT_EQ(r.hero().GetMaxAttr(1), life - gift[3]);
  EXPECT_EQ(r.hero().GetMaxAttr(2), neng - gift[4]);
}

TEST(AttrSheet, LinesAlternateBetweenTheColumns) {
  Controls r;
  battle::User& h = r.hero();
  // Cleared so that it adds no line of its own. Lines go left and right in turn, so one more line
  // would move every later one to the other column.
  h.five_neng = 0;
  h.att_life = 5;
  h.dodge = 12.5f;
  const std::string att = "攻击：" + std::to_string(h.GetMaxAttr(3));
  const std::string def = "防御：" + std::to_string(h.GetMaxAttr(4));
  battle::AttrSheet two = battle::AttrSheet::Of(h);
  EXPECT_EQ(two.text1, att + "\r\n吸血：5%");
  EXPECT_EQ(two.text2, def + "\r\n闪避：12.5%");

  // The three new values make seven lines in the order attack, defence, life steal, dodge, frost
  // resistance, gold, fire damage. The odd ones stand on the left and the even ones on the right,
  // whatever order the fields were set in. A negative resistance is listed too.
  h.gold = 3;
  h.ordinary_res2 = 4;
  h.Resistance(3) = -20;
  battle::AttrSheet more = battle::AttrSheet::Of(h);
  EXPECT_EQ(more.text1, att + "\r\n吸血：5%\r\n冰霜抗性：-20%\r\n普攻附带火焰伤害：4%");
  EXPECT_EQ(more.text2, def + "\r\n闪避：12.5%\r\n击杀额外获得金币：3");

  r.Tap("Bottom/User/Attr");
  EXPECT_TRUE(r.Shown("DesText"));
  EXPECT_EQ(r.Text("DesText/Text2"), more.text2);
}

TEST(Automatic, OptionsAndSkillChoicesPersistAcrossRuns) {
  Controls r;
  platform::Store& store = *r.world.store;
  // The starting options are read, not assumed; 1 - opt1 is the flipped switch because an option
  // is 0 or 1. Arr1 is tapped once and must flip, Arr2 twice and must be back where it was.
  const int64_t opt1 = store.GetInt("automatic1"), opt2 = store.GetInt("automatic2");
  r.Tap("Top/Automatic");
  ASSERT_TRUE(r.Shown("Automatic/TalkSelect"));
  EXPECT_EQ(r.Sprite("Automatic/TalkSelect/Arr1"), "Img/Bg/kgt/" + std::to_string(opt1));
  r.Tap("Automatic/TalkSelect/Arr1");
  r.Tap("Automatic/TalkSelect/Arr2");
  r.Tap("Automatic/TalkSelect/Arr2");
  EXPECT_EQ(store.GetInt("automatic1"), 1 - opt1);
  EXPECT_EQ(store.GetInt("automatic2"), opt2);
  EXPECT_EQ(r.Sprite("Automatic/TalkSelect/Arr1"), "Img/Bg/kgt/" + std::to_string(1 - opt1));
  r.Tap("Automatic/TalkSelect/Box/Close");
  EXPECT_FALSE(r.Shown("Automatic"));
  EXPECT_EQ(store.GetInt("automatic"), 0);

  r.Pick(1);
  // skillauto is a JSON collection keyed by the skill id as text: the id is present while the
  // skill may be used automatically.
  const bool was = Json::parse(store.GetString("skillauto")).contains("1");
  r.Tap("UserDes/DesSkill/SkillAuto/Btn");
  EXPECT_EQ(Json::parse(store.GetString("skillauto")).contains("1"), !was);
  EXPECT_EQ(r.Sprite("UserDes/DesSkill/SkillAuto/Btn"), was ? "Img/Bg/kgt/0" : "Img/Bg/kgt/1");
  r.Tap("UserDes/Close");

  r.Tap("Top/Automatic");
  r.Tap("Automatic/TalkSelect/Box/Start");
  EXPECT_EQ(store.GetInt("automatic"), 1);
  EXPECT_EQ(r.Sprite("Top/Automatic/Image"), "Img/Bg/bg/109");
  EXPECT_FALSE(r.Shown("Automatic/TalkSelect"));
  // While automatic play is on, this control switches it off; while it is off, the same control
  // opens the options.
  r.Tap("Top/Automatic");
  EXPECT_EQ(store.GetInt("automatic"), 0) << "the icon stops automatic play";

  // A new run keeps the choices.
  store.SetInt("isrun", 0);
  // With isrun at 0 the scene starts a new run instead of resuming. The check for 1 below proves
  // that it did.
  r.world.engine->LoadScene("Att");
  r.world.Frames(5);
  ASSERT_EQ(store.GetInt("isrun"), 1);
  EXPECT_EQ(store.GetInt("automatic1"), 1 - opt1);
  EXPECT_EQ(Json::parse(store.GetString("skillauto")).contains("1"), !was);
}

TEST(Automatic, DrinksWhenLowAndSkipsAShieldThatIsFull) {
  Controls r;
  platform::Store& store = *r.world.store;
  battle::User& h = r.hero();
  store.SetString("skillauto", R"({"1":1})");
  store.SetInt("automatic", 1);
  store.SetInt("m1", 1);
  store.SetInt("m2", 1);
  skills::Skill& wall = r.slot(1);
  ASSERT_EQ(r.Row(1).type, 1);
  h.neng = h.GetMaxAttr(2);
  h.life = h.GetMaxAttr(1) * 3 / 10;
  h.ShieldHandle(h.GetMaxAttr(1), 2);
  ASSERT_EQ(h.shield, h.GetMaxAttr(1));
  const int life = h.life, enemy_life = r.target().life;

  ASSERT_TRUE(r.run().EnemyAutomatic());
  r.world.Frames(1);
  EXPECT_EQ(store.GetInt("m1"), 0) << "a potion below 40 % of life";
  EXPECT_GT(h.life, life);
  EXPECT_EQ(store.GetInt("m2"), 1) << "energy is full: no energy potion";
  EXPECT_EQ(wall.cooling, 0) << "no shield cast at a full shield";
  EXPECT_LT(r.target().life, enemy_life) << "the turn went to a blow instead";

  h.ShieldHandle(h.shield, 1);
  ASSERT_EQ(h.shield, 0);
  h.neng = h.GetMaxAttr(2) / 10;
  ASSERT_TRUE(r.run().EnemyAutomatic());
  EXPECT_EQ(store.GetInt("m2"), 0) << "a potion below 20 % of energy";
  EXPECT_GT(h.shield, 0) << "with the shield down it is cast";

  store.SetString("skillauto", "{}");
  store.SetInt("m2", 1);
  h.neng = 0;
  ASSERT_TRUE(r.run().EnemyAutomatic());
  EXPECT_EQ(store.GetInt("m2"), 1) << "no energy potion when no skill is cast";
}

TEST(Automatic, KeepsHittingTheEngagedEnemyUntilItFalls) {
  Controls r;
  battle::Enemy& front = r.SkillBattle::slot(1);
  battle::Enemy& engaged = r.SkillBattle::slot(3);
  engaged.ClickRun();
  ASSERT_TRUE(engaged.isAtt);
  const int front_life = front.life, engaged_life = engaged.life;
  ASSERT_TRUE(r.run().EnemyAutomatic());
  EXPECT_FALSE(front.isAtt) << "a fresh enemy in front is not pulled in";
  EXPECT_EQ(front.life, front_life);
  EXPECT_LT(engaged.life, engaged_life);

  engaged.life = 0;
  ASSERT_TRUE(r.run().EnemyAutomatic());
  EXPECT_TRUE(front.isAtt) << "with the engaged one down, the first slot again";
  EXPECT_LT(front.life, front_life);
}

TEST(Automatic, SaysWhyItStops) {
  Controls r;
  platform::Store& store = *r.world.store;
  for (const char* slot : {"Y1", "Y2", "Y3", "Y4"}) r.run().RefBtnUp(slot, 0);
  store.SetInt("automatic", 1);
  r.world.Seconds(1);
  EXPECT_EQ(store.GetInt("automatic"), 0);
  EXPECT_EQ(r.Text("Prompt"), "自动战斗已停止：场上没有可攻击的敌人，请处理奖励格")
      << "four tiles and nothing to hit: it stops, and says so";
}

TEST(BuffIcon, ATapSaysWhatItIs) {
  Controls r;
  battle::Buff* shield =
      battle::Buff::BuffAdd(1, 3, 3, r.HeroRow(), nullptr, &r.hero(), 3, 30, 0, 0, 0);
  ASSERT_NE(shield, nullptr);
  r.world.Frames(1);
  const int life = r.target().life;
  ASSERT_TRUE(r.world.engine->Tap(shield->node()));
  r.world.Frames(1);
  EXPECT_TRUE(r.Text("Prompt").starts_with(r.Row(1).name + "（增益")) << r.Text("Prompt");
  EXPECT_EQ(r.target().life, life);
}

TEST(Surrender, AsksFirstThenEndsTheRunAsADefeat) {
  Controls r;
  const int clicks = r.world.audio.plays;
  r.Tap("Bottom/User/Surrender");
  EXPECT_EQ(r.world.audio.plays, clicks + 1) << "the control's click";
  ASSERT_NE(r.world.Find("TalkSelect"), nullptr) << "one tap only asks";
  EXPECT_EQ(r.Text("TalkSelect/Box/Text"), "确定投降吗？本次冒险将以失败结束");
  EXPECT_EQ(r.world.store->GetInt("isrun"), 1);
  r.Tap("TalkSelect/Box/Btn2");
  EXPECT_EQ(r.world.store->GetInt("isrun"), 1) << "declined: the run goes on";
  EXPECT_TRUE(r.Shown("Y1"));

  r.Tap("Bottom/User/Surrender");
  r.Tap("TalkSelect/Box/Btn1");
  EXPECT_EQ(r.world.store->GetInt("isrun"), 0);
  EXPECT_TRUE(r.Shown("GameOver"));
  EXPECT_EQ(r.Text("GameOver/Top"), "失败");
  EXPECT_FALSE(r.Shown("Y1"));
  EXPECT_FALSE(r.Shown("Boss"));
}

TEST(DifficultyNote, TellsTheNightmare) {
  Controls r;
  r.world.store->SetInt("runlv_diff", 3);
  r.world.Find("Top/Lv")->SetShown(true);
  r.Tap("Top/Lv");
  EXPECT_TRUE(r.Shown("Top/LvDes"));
  EXPECT_EQ(r.Text("Top/LvDes/Text"), "噩梦：英雄所有抗性降低30%，受到的伤害提高10%");

  // The note lies over the first enemy card: a tap there is the note's, not an attack.
  const platform::Rect note = r.world.Find("Top/LvDes")->WorldRect();
  const platform::Rect card = r.world.Find("Y1/Enemy")->WorldRect();
  const float x = note.x + 60, y = note.y + note.h / 2;
  ASSERT_TRUE(card.Contains(x, y));
  r.world.Seconds(0.5);
  const int life = r.target().life;
  ASSERT_TRUE(r.world.engine->TapAt(x, y));
  r.world.Frames(1);
  EXPECT_FALSE(r.Shown("Top/LvDes")) << "a tap on the note puts it away";
  EXPECT_EQ(r.target().life, life);

  r.Tap("Top/Lv");
  EXPECT_TRUE(r.world.engine->Panels().Back()) << "the back key closes it too";
  EXPECT_FALSE(r.Shown("Top/LvDes"));
  r.Tap("Top/Lv");
  r.Tap("Top/Lv");
  EXPECT_FALSE(r.Shown("Top/LvDes")) << "so does a second tap on the badge";
}

// Every control node of a scene file whose kind is one of the developer's.
int DevButtons(const Json& n) {
  // Counts this node's own buttons, then adds those of the whole subtree. The defaults given to
  // value() make a node without components or children count as 0.
  int found = 0;
  for (const Json& c : n.value("components", Json::array()))
    if (c.value("component", "") == "UserBtn" &&
        (c.value("type", 0) == 6 || c.value("type", 0) == 7))
      ++found;
  for (const Json& child : n.value("children", Json::array())) found += DevButtons(child);
  return found;
}

TEST(DevButtons, OnlyADeveloperGameHasThem) {
  std::ifstream scene(std::string(RPG_DATA_DIR) + "/Scenes/Att.json");
  EXPECT_EQ(DevButtons(Json::parse(scene)["root"]), 0) << "the shipped scene has none";
  {
    Controls player;
    EXPECT_EQ(player.world.Find("DevBtns"), nullptr);
  }
  ScopedValue<bool> developer(battle::UserBtn::dev_buttons, true);
  Controls dev;
  const int64_t kills = dev.world.store->GetInt("lvnum");
  dev.Tap("DevBtns/Kills");
  EXPECT_EQ(dev.world.store->GetInt("lvnum"), kills + 49);
}

}  // namespace
