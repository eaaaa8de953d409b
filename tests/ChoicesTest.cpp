// The between-wave choices in the real battle scene: cards, the shop, events, the upgrade list,
// the teleport and its refills.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "FloatTexts.h"
#include "SkillBattle.h"
#include "battle/BtnUp.h"
#include "battle/StaticEvent.h"
#include "items/Equip.h"
#include "platform/Widgets.h"
#include "skills/RunSkillSystem.h"
#include "skills/Skill.h"

namespace {

using battle::BtnUp;
using platform::Json;
using platform::Node;

struct Choices : SkillBattle {
  battle::AttRunLv& run() const { return *battle::AttRunLv::Instance; }
  platform::Store& store() const { return *world.store; }
  // Slot `slot` shows a tile acting with `action`.
  void Tile(const std::string& slot, const char* action) {
    run().RefBtnUp(slot, 0);
    world.Find(slot + "/Btn")->Get<BtnUp>()->type = BtnUp::Taps().Named(*world.engine, action);
  }
  std::string Action(const std::string& path) const {
    return BtnUp::Taps().Name(*world.engine, world.Find(path)->Get<BtnUp>()->type);
  }
  void Tap(const std::string& path) {
    Node* n = world.Find(path);
    ASSERT_NE(n, nullptr) << path;
    ASSERT_TRUE(world.engine->Tap(n)) << path;
  }
  std::string Text(const std::string& path) const {
    Node* n = world.Find(path);
    return n ? n->GetInChildren<platform::Label>()->text() : "<none>";
  }
  std::vector<Node*> Entries(const std::string& list) const {
    std::vector<Node*> out;
    for (const auto& c : world.Find(list)->Children())
      if (!c->Dying()) out.push_back(c.get());
    return out;
  }
  std::string Prompt() const { return Text("Prompt/Text"); }
  skills::RunSkillSystem& skills() const {
    return static_cast<skills::RunSkillSystem&>(run().Skills());
  }
  // Opens event `id` from the tile of slot Y1.
  void Event(int id) {
    Tile("Y1", "Event");
    battle::StaticEvent::EventRun(id, world.Find("Y1"));
  }
};

TEST(Choices, AttributeCardsReadAndGiveTheDifficultysNumbers) {
  struct Case {
    int diff;
    std::vector<std::string> labels;  // by attribute code 1..4
    int attack;
  };
  for (const Case& c : {Case{1, {"攻击+1", "防御+1", "生命+20", "魔法+20"}, 1},
                        Case{2, {"攻击+3", "防御+3", "生命+60", "魔法+60"}, 3}}) {
    SCOPED_TRACE(c.diff);
    Choices b;
    b.store().SetInt("runlv_diff", c.diff);
    bool attack_offered = false;
    // Three of the four cards each time: open until the attack card is among them.
    for (int i = 0; i < 20 && !attack_offered; ++i) {
      b.Tile("Y2", "AttributeCards");
      b.Tap("Y2/Btn");
      const std::vector<Node*> cards = b.Entries("CenterMap/BtnUp/Image");
      ASSERT_EQ(cards.size(), 3u);
      for (Node* card : cards) {
        const int id = card->Get<BtnUp>()->id;
        EXPECT_EQ(b.Text("CenterMap/BtnUp/Image/" + card->Name() + "/Text"), c.labels[id - 1]);
        attack_offered |= id == 1;
      }
      if (!attack_offered) b.Tap("CenterMap/BtnUp/Btn2");
    }
    ASSERT_TRUE(attack_offered);
    const int att = b.hero().att;
    b.Tap("CenterMap/BtnUp/Btn");
    EXPECT_EQ(b.Prompt(), "请选择") << "confirm before choosing does nothing";
    EXPECT_EQ(b.hero().att, att);
    // The chosen card is lit, the others dimmed; choosing again moves the light.
    const std::vector<Node*> cards = b.Entries("CenterMap/BtnUp/Image");
    const auto lit = [&cards]() {
      std::vector<bool> out;
      for (Node* card : cards)
        out.push_back(card->Get<platform::Image>()->tint() == platform::Color{185, 133, 57, 94});
      return out;
    };
    b.Tap("CenterMap/BtnUp/Image/" + cards[2]->Name());
    EXPECT_EQ(lit(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(cards[0]->Get<platform::Image>()->tint(), (platform::Color{0, 0, 0, 94}));
    b.Tap("CenterMap/BtnUp/Image/1");
    EXPECT_EQ(lit(), (std::vector<bool>{true, false, false}));
    b.Tap("CenterMap/BtnUp/Btn");
    EXPECT_EQ(b.hero().att, att + c.attack);
    EXPECT_FALSE(b.world.Find("CenterMap")->Shown());
  }
}

TEST(Choices, ShopRefreshesCostMoreEachTimeAndReopenAtFifty) {
  Choices b;
  b.store().SetInt("money", 1000);
  b.Tile("Y2", "SkillShop");
  b.Tap("Y2/Btn");
  EXPECT_FALSE(b.Entries("CenterMap/BtnUp/Image").empty());
  platform::PanelStack& panels = b.world.engine->Panels();
  EXPECT_EQ(panels.Top(), b.world.Find("CenterMap"));
  EXPECT_FALSE(panels.Back()) << "the run waits for the choice";
  EXPECT_TRUE(b.world.Find("CenterMap/BtnUp")->ShownInTree());
  for (int price : {50, 55, 60}) {
    const int64_t before = b.store().GetInt("money");
    b.Tap("CenterMap/BtnUp/Btn4");
    EXPECT_EQ(b.store().GetInt("money"), before - price);
    EXPECT_FALSE(b.Entries("CenterMap/BtnUp/Image").empty());
  }
  EXPECT_EQ(b.Text("CenterMap/BtnUp/Btn4/Num"), "65");
  Node* coin = b.world.Find("CenterMap/BtnUp/Btn4/Coin");
  ASSERT_NE(coin, nullptr) << "the price carries its coin";
  // Run gold has one icon wherever the battle shows it, and it is not the account's coins.
  const std::string run_gold = b.world.Find("Top/Image/Icon")->Get<platform::Image>()->sprite();
  EXPECT_EQ(coin->Get<platform::Image>()->sprite(), run_gold);
  EXPECT_LE(coin->WorldRect().x + coin->WorldRect().w,
            b.world.Find("CenterMap/BtnUp/Btn4/Num")->WorldRect().x);
  b.store().SetInt("money", 64);
  b.Tap("CenterMap/BtnUp/Btn4");
  EXPECT_EQ(b.Prompt(), "金币不足");
  EXPECT_EQ(b.store().GetInt("money"), 64);
  b.Tap("CenterMap/BtnUp/Btn5");
  EXPECT_FALSE(b.world.Find("CenterMap")->Shown());
  b.Tile("Y3", "SkillShop");
  b.Tap("Y3/Btn");
  EXPECT_EQ(b.Text("CenterMap/BtnUp/Btn4/Num"), "50");
  b.world.Enter("AttHome");
  Node* account_gold = b.world.Find("Top/Money/Icon");
  ASSERT_NE(account_gold, nullptr);
  EXPECT_NE(account_gold->Get<platform::Image>()->sprite(), run_gold);
}

TEST(Choices, BuyingChargesOnlyWhatWasTaken) {
  Choices b;
  b.store().SetInt("money", 1000);
  b.store().SetInt("max_skill", 6);
  b.Tile("Y2", "SkillShop");
  b.Tap("Y2/Btn");
  b.Tap("CenterMap/BtnUp/Btn3");
  EXPECT_EQ(b.Prompt(), "请选择");
  Node* card = b.Entries("CenterMap/BtnUp/Image")[0];
  const int id = card->Get<BtnUp>()->id, price = card->Get<BtnUp>()->num;
  ASSERT_GT(price, 0);
  b.Tap("CenterMap/BtnUp/Image/" + card->Name());
  b.Tap("CenterMap/BtnUp/Btn3");
  EXPECT_EQ(b.store().GetInt("money"), 1000 - price);
  EXPECT_TRUE(b.skills().BarSlot(id));
  EXPECT_TRUE(card->Dying()) << "a bought card leaves the shop";

  // The same skill at its maximum is refused and costs nothing.
  b.skills().BarSlot(id)->lv = b.skills().BarSlot(id)->max_lv;
  Node* next = b.Entries("CenterMap/BtnUp/Image")[0];
  next->Get<BtnUp>()->id = id;
  b.Tap("CenterMap/BtnUp/Image/" + next->Name());
  b.Tap("CenterMap/BtnUp/Btn3");
  EXPECT_EQ(b.Prompt(), "此技能已满级");
  EXPECT_EQ(b.store().GetInt("money"), 1000 - price);

  // A new skill with every run slot taken is refused too.
  b.store().SetInt("max_skill", 1);
  next->Get<BtnUp>()->id = id == 301 ? 305 : 301;
  b.Tap("CenterMap/BtnUp/Btn3");
  EXPECT_EQ(b.Prompt(), "可用技能数量已满");
  EXPECT_EQ(b.store().GetInt("money"), 1000 - price);
}

TEST(Choices, SkillCardsSayWhatACastTakesAndWhenBuyingLevelsUp) {
  Choices b;
  b.store().SetInt("money", 1000);
  b.store().SetInt("max_skill", 6);
  b.Tile("Y2", "SkillShop");
  b.Tap("Y2/Btn");
  ASSERT_EQ(b.skills().TakeSkill(301), battle::RunSkills::Take::kAdded);
  ASSERT_EQ(b.skills().TakeSkill(304), battle::RunSkills::Take::kAdded);
  b.skills().BarSlot(304)->lv = b.skills().BarSlot(304)->max_lv;
  // 301 aimed and held at 1, 304 aimed and maxed, 306 passive, 312 an unaimed active.
  b.skills().ShowOffers(*b.world.Find("CenterMap/BtnUp/Image"),
                        {{301, 100}, {304, 100}, {306, 100}, {312, 100}});
  struct Want {
    const char* id;
    const char* lv;
    const char* cast;
    const char* aim;
  };
  const Want want[] = {{"301", "已拥有：升至Lv2/10", "魔法10 冷却3", "需选目标"},
                       {"304", "已拥有：已满级", "魔法12 冷却5", "需选目标"},
                       {"306", "最大等级：10", "常驻生效", ""},
                       {"312", "最大等级：10", "魔法15 冷却5", "无需目标"}};
  for (const Want& w : want) {
    SCOPED_TRACE(w.id);
    const std::string card = std::string("CenterMap/BtnUp/Image/") + w.id;
    EXPECT_EQ(b.Text(card + "/Lv"), w.lv);
    EXPECT_EQ(b.Text(card + "/Cast"), w.cast);
    EXPECT_EQ(b.Text(card + "/Aim"), w.aim);
  }
  EXPECT_EQ(b.Text("CenterMap/BtnUp/Image/306/TopImage/Type"), "被动");

  // Buying the held card does what it said: the skill goes up one level.
  b.Tap("CenterMap/BtnUp/Image/301");
  b.Tap("CenterMap/BtnUp/Btn3");
  EXPECT_EQ(b.skills().BarSlot(301)->lv, 2);
}

TEST(Choices, EventRefusalsKeepThePanelAndTheGold) {
  struct Case {
    const char* name;
    int id;
    int64_t money, max_skill;
    int life, neng;
    const char* refusal;  // "" when taken
  };
  const std::vector<Case> cases = {
      {"event 9 at 21 slots", 9, 500, 21, 1000, 0, "技能栏已到上限"},
      {"event 9 without gold", 9, 99, 6, 1000, 0, "金币不足"},
      {"event 9 taken", 9, 100, 20, 1000, 0, ""},
      {"event 5 at exactly 20 life", 5, 0, 6, 20, 0, "生命不足"},
      {"event 5 taken", 5, 0, 6, 21, 0, ""},
      {"event 6 at 19 energy", 6, 0, 6, 100, 19, "能量不足"},
      {"event 6 at exactly 20 energy", 6, 0, 6, 100, 20, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Choices b;
    b.store().SetInt("money", c.money);
    b.store().SetInt("max_skill", c.max_skill);
    b.hero().life = c.life;
    b.Tile("Y1", "Event");
    b.Tap("Y1/Btn");
    b.hero().life = c.life;
    b.hero().neng = c.neng;
    battle::StaticEvent::EventRun(c.id, b.world.Find("Y1"));
    const bool refused = *c.refusal != 0;
    EXPECT_EQ(b.world.Find("CenterMap/Event")->Shown(), refused);
    if (refused) {
      EXPECT_EQ(b.Prompt(), c.refusal);
      EXPECT_EQ(b.store().GetInt("money"), c.money);
      EXPECT_EQ(b.store().GetInt("max_skill"), c.max_skill);
      EXPECT_EQ(b.hero().life, c.life);
      EXPECT_EQ(b.hero().neng, c.neng);
    } else if (c.id == 9) {
      EXPECT_EQ(b.store().GetInt("money"), c.money - 100);
      EXPECT_EQ(b.store().GetInt("max_skill"), c.max_skill + 1);
    } else if (c.id == 6) {
      EXPECT_EQ(b.hero().life, c.life + 80);
      EXPECT_EQ(b.hero().neng, 0);
    } else {
      EXPECT_EQ(b.hero().life, c.life - 20);
      EXPECT_EQ(b.hero().neng, std::min(80, b.hero().GetMaxAttr(2)));
    }
  }
}

TEST(Choices, UpgradeListsOnlyRunSkillsBelowTheirMaximum) {
  Choices b;
  b.store().SetInt("max_skill", 6);
  for (int id : {301, 302, 305})
    ASSERT_EQ(b.skills().TakeSkill(id), battle::RunSkills::Take::kAdded);
  skills::Skill* full = b.skills().BarSlot(302);
  full->lv = full->max_lv;
  b.skills().AddSkill(b.hero(), 1, 1);  // a class skill, never raised here
  b.Tile("Y1", "Event");
  battle::StaticEvent::EventRun(8, b.world.Find("Y1"));
  std::vector<int> listed;
  for (Node* e : b.Entries("CenterMap/SkillUps/Image")) listed.push_back(e->Get<BtnUp>()->id);
  std::vector<int> want;  // the save's own run skills too
  for (skills::Skill* s : b.skills().Bar())
    if (s->id != 1 && s->id != 302 && s->lv < s->max_lv) want.push_back(s->id);
  EXPECT_EQ(listed, want);
  EXPECT_NE(std::ranges::find(listed, 301), listed.end());
  ASSERT_FALSE(listed.empty());
  const int before = b.skills().BarSlot(listed[0])->lv;
  b.Tap("CenterMap/SkillUps/Image/" + std::to_string(listed[0]));
  b.Tap("CenterMap/SkillUps/Btns/Btn");
  EXPECT_EQ(b.skills().BarSlot(listed[0])->lv, before + 1);
  EXPECT_FALSE(b.world.Find("CenterMap")->Shown());
}

// Taps the teleport in Y1 until it rolls `kind`; Y2 holds an engaged enemy, Y3 a potion tile.
void TeleportUntil(Choices& b, int kind) {
  for (int i = 0; i < 100; ++i) {
    b.Tile("Y1", "Teleport");
    b.Tile("Y3", "LifePotion");
    b.Tap("Y1/Btn");
    if (b.run().special == kind) return;
  }
  FAIL() << "no teleport roll " << kind;
}

TEST(Choices, TeleportRollSixChangesNothingAndTheTileStays) {
  Choices b;
  for (int i = 0; i < 100 && b.run().special != 6; ++i) {
    b.Tile("Y1", "Teleport");
    b.Tap("Y1/Btn");
  }
  ASSERT_EQ(b.run().special, 6);
  EXPECT_EQ(b.Action("Y1/Btn"), "Teleport") << "it can be tapped again";
  EXPECT_TRUE(b.slot(2).Alive() && b.slot(2).node()->Shown());
  EXPECT_EQ(b.store().GetInt("special"), 7);
}

TEST(Choices, TeleportSparesEngagedEnemiesAndPendingTiles) {
  Choices b;
  TeleportUntil(b, 1);
  EXPECT_EQ(b.Action("Y1/Btn"), "GoldMine") << "a gold mine";
  EXPECT_TRUE(b.slot(2).Alive() && b.slot(2).node()->Shown());
  EXPECT_EQ(b.Action("Y3/Btn"), "LifePotion");
  const int64_t gold = b.store().GetInt("money");
  b.Tap("Y1/Btn");
  EXPECT_EQ(b.store().GetInt("money"), gold + 50);
  const std::vector<Floating> shown = FloatTextsOver(b.world, 1);
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const Floating& f) {
    return f.text.find(">+50<") != std::string::npos;
  })) << "the gain floats over the mine";
  EXPECT_EQ(b.Action("Y1/Btn"), "GoldMine") << "the next refill is special too";
  EXPECT_EQ(b.store().GetInt("special"), 6);
}

TEST(Choices, TeleportEnemiesComeFromTheTable) {
  for (int kind : {4, 5}) {
    Choices b;
    TeleportUntil(b, kind);
    // Kinds 4 and 5 fill the slot with an enemy instead of a tile, so the button must be hidden.
    EXPECT_TRUE(b.slot(1).Alive() && b.slot(1).node()->Shown());
    EXPECT_FALSE(b.world.Find("Y1/Btn")->Shown());
    EXPECT_EQ(b.slot(1).node()->FindOrNull("Name")->Get<platform::Label>()->text(),
              kind == 4 ? "贪财鼠" : "黄金哥布林");
  }
}

// The teleport's treasure: no harder than what each ordinary level fields (no stat above its
// strongest, no more life × attack than its weakest), and worth more gold and drops.
TEST(Choices, TeleportTreasureIsNoHarderThanTheLevelAndPaysMore) {
  const Choices loaded;
  const platform::Json& table = (*core::Tool::Instance->enemyJob)["enemy"];
  const platform::Json& levels = (*core::Tool::Instance->levelJob)["1"];
  auto stat = [&](const std::string& id, const char* key) { return table[id][key].get<int64_t>(); };
  for (const char* treasure : {"8", "9"})
    for (const auto& [lv, level] : levels.items()) {
      SCOPED_TRACE(std::string(treasure) + " on level " + lv);
      int64_t weakest = INT64_MAX;
      for (const platform::Json& id : level["enemy"]) {
        const std::string own = std::to_string(id.get<int>());
        weakest = std::min(weakest, stat(own, "life") * stat(own, "att"));
      }
      EXPECT_LE(stat(treasure, "life") * stat(treasure, "att"), weakest);
      for (const char* key : {"life", "att", "def"}) {
        int64_t strongest = 0;
        for (const platform::Json& id : level["enemy"])
          strongest = std::max(strongest, stat(std::to_string(id.get<int>()), key));
        EXPECT_LE(stat(treasure, key), strongest) << key;
      }
    }

  for (int kind : {4, 5}) {
    SCOPED_TRACE(kind);
    Choices b;
    TeleportUntil(b, kind);
    const battle::Enemy &found = b.slot(1), &ordinary = b.slot(2);
    ASSERT_TRUE(found.Alive());
    EXPECT_GT(found.gold, 2 * ordinary.gold) << "a treasure pays what several enemies pay";
    EXPECT_GT(found.DropChance(), 100 * ordinary.DropChance());
  }
}

// The next teleport tapped rolls `kind`.
void RollNext(Choices& b, int kind) {
  platform::Random& random = b.world.engine->random();
  for (uint64_t seed = 1; seed < 1000; ++seed) {
    random.Seed(seed);
    if (random.Range(1, 7) != kind) continue;
    random.Seed(seed);
    return;
  }
  FAIL() << "no seed rolls " << kind;
}

// An enemy still dying when the teleport comes keeps its slot until its death is counted (kill,
// gold); the slot's refill after it is then one of the teleport's seven.
TEST(Choices, ATeleportLetsADyingEnemyFinishItsDeath) {
  for (int kind : {1, 4}) {
    SCOPED_TRACE(kind);
    Choices b;
    b.run().sjnum = 0;
    battle::Enemy& dying = b.slot(2);
    const int64_t money = b.store().GetInt("money") + dying.gold + b.hero().gold;
    dying.life = 1;
    ASSERT_EQ(dying.GetInjury(1000, 8, 1, nullptr).second, 1);
    b.Tile("Y1", "Teleport");
    RollNext(b, kind);
    b.Tap("Y1/Btn");
    ASSERT_EQ(b.run().special, kind);
    EXPECT_TRUE(dying.node()->Shown() && dying.isoverdie == 1) << "its slot waits";
    EXPECT_FALSE(b.world.Find("Y2/Btn")->Shown());

    b.world.Seconds(0.6);
    EXPECT_EQ(b.store().GetInt("lvnum"), 1);
    EXPECT_EQ(b.store().GetInt("money"), money);
    EXPECT_EQ(b.store().GetInt("special"), 6);
    if (kind == 1) {
      EXPECT_TRUE(BtnUp::Taps().Is(*b.world.engine, b.world.Find("Y2/Btn")->Get<BtnUp>()->type,
                                   "GoldMine"));
    } else {
      EXPECT_TRUE(dying.Alive() && dying.node()->Shown());
      EXPECT_EQ(dying.node()->FindOrNull("Name")->Get<platform::Label>()->text(), "贪财鼠");
    }
  }
}

TEST(Choices, AResumedRunGoesOnWithTheTeleportsRefills) {
  Choices b;
  TeleportUntil(b, 2);
  ASSERT_EQ(b.store().GetInt("special"), 7);
  // The scene starts again on the same store, as after the game was killed.
  b.world.Enter("Att");
  b.world.Frames(3);
  EXPECT_EQ(b.run().special, 2);
  b.run().sjnum = 0;
  b.run().Calculation(b.world.Find("Y4"), 0);
  EXPECT_EQ(b.Action("Y4/Btn"), "GoldMine");
  EXPECT_EQ(b.store().GetInt("special"), 6);
}

TEST(Choices, AKindOutsideTheSpecialsRefillsNormally) {
  Choices b;
  b.store().SetInt("special", 3);
  b.run().special = 6;
  b.run().sjnum = 0;
  b.Tile("Y4", "Nothing");
  b.run().Calculation(b.world.Find("Y4"), 0);
  EXPECT_TRUE(b.slot(4).Alive() && b.slot(4).node()->Shown());
  EXPECT_FALSE(b.world.Find("Y4/Btn")->Shown());
  EXPECT_EQ(b.store().GetInt("special"), 2);
}

}  // namespace

namespace {

TEST(Choices, RunDropsListEveryKnownEntryAsATileToTap) {
  Choices b;
  const Json& equip = *core::Tool::Instance->equipJob;
  const std::string tpl = equip["1"].begin().key();
  const std::string material = equip["20000"].begin().key();
  const std::string artifact = equip["3000"].begin().key();
  Json over = Json::array();
  over.push_back({{"type", 1}, {"id", std::stoi(material)}, {"num", 3}});
  over.push_back({{"type", 2}, {"equip", {{"id", std::stoi(tpl)}, {"qu", 4}}}});
  over.push_back({{"type", 3}, {"id", std::stoi(artifact)}, {"num", 2}});
  over.push_back({{"type", 1}, {"id", 999999}, {"num", 1}});  // unknown: left out
  b.store().SetString("over_equip", over.dump());
  b.world.Find("GameOver")->SetShown(true);
  b.Tap("GameOver/EquipsBtn");
  ASSERT_TRUE(b.world.Find("GameOver/Equips")->ShownInTree());
  EXPECT_EQ(b.world.engine->Panels().Top(), b.world.Find("GameOver/Equips"));
  const std::vector<Node*> tiles = b.Entries("GameOver/Equips/Bottom/Backs");
  ASSERT_EQ(tiles.size(), 3u);
  struct Want {
    const char* action;
    int use;
    std::string count;
    std::string name;
    int quality;
  };
  const Want want[] = {{"EqText", 1, "3", equip["20000"][material].value("name", ""), 1},
                       {"EqDetail", 1, "", equip["1"][tpl].value("name", ""), 4},
                       {"EqText", 2, "2", equip["3000"][artifact].value("name", ""), 6}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto* eq = tiles[i]->Get<items::Equip>();
    EXPECT_EQ(items::Equip::Taps().Name(*b.world.engine, eq->type), want[i].action);
    EXPECT_EQ(eq->use, want[i].use);
    EXPECT_EQ(tiles[i]->FindOrNull("Num")->Get<platform::Label>()->text(), want[i].count);
    EXPECT_TRUE(tiles[i]->FindOrNull("Image")->Shown());
    // Named under the tile, in the quality's colour.
    Node* name = tiles[i]->FindOrNull("Name");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->ShownInTree());
    ASSERT_FALSE(want[i].name.empty());
    EXPECT_EQ(name->Get<platform::Label>()->text(), want[i].name);
    platform::Color colour = core::Tool::GetColor(want[i].quality);
    colour.a = 255;
    EXPECT_EQ(name->Get<platform::Label>()->color(), colour);
    const platform::Rect picture = tiles[i]->FindOrNull("Image")->WorldRect();
    EXPECT_GE(name->WorldRect().y, picture.y + picture.h) << "the name covers no picture";
  }
  EXPECT_EQ(tiles[1]->Get<items::Equip>()->eq.value("qu", 0), 4);
}

}  // namespace
