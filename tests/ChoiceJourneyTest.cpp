// A player in the game binary fights level 1 and takes every between-wave choice that comes up,
// until each tile, card, panel button and event kind was used; the store is read after each.
// Then the run is played to its end and the result panel's loot list opened.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FirstEnemy.h"
#include "GameProcess.h"
#include "SkillSave.h"
#include "TestWorld.h"
#include "platform/Json.h"

namespace {

using platform::Json;

// Tiles by the label the player reads on them.
const std::map<std::string, int> kTiles = {
    {"升级一项属性", 1}, {"获取一个技能", 5},  {"选择BOSS奖励", 7},  {"事件", 9},
    {"技能商城", 10},    {"获得生命药剂", 18}, {"获得魔力药剂", 19}, {"次元传送", 20},
    {"金矿", 21},        {"前往通关BOSS", 17}};

class Player {
 public:
  explicit Player(GameProcess& game) : game_(game) {}

  // A tap that must land (a refused tap prints an error before the answer).
  void Tap(const std::string& path) {
    game_.Send("tap " + path);
    ASSERT_EQ(game_.Ask("scene"), "Att") << "tap " << path;
  }
  bool Shown(const std::string& path) { return game_.Ask("shown " + path) == "1"; }
  std::string Label(const std::string& path) { return Tree(path).value("text", std::string()); }
  // The first slot showing a tile, "" when none does.
  std::string TileSlot() {
    for (const char* slot : {"Y1", "Y2", "Y3", "Y4"})
      if (Shown(std::string(slot) + "/Btn")) return slot;
    return "";
  }
  // One blow at the first enemy shown, and the turn's answer.
  void Attack() {
    HitFirstEnemy(*this);
    game_.Send("frames 40");
  }
  int64_t Int(const std::string& key) { return std::stoll(game_.Ask("int " + key)); }
  Json Tree(const std::string& path) { return Json::parse(game_.Ask("tree " + path)); }
  Json Skill() { return Json::parse(game_.Ask("str skill"), nullptr, false); }
  int Level(int id) {
    const Json s = Skill();
    const std::string k = std::to_string(id);
    return s.is_object() && s.contains(k) ? s[k].value("lv", 0) : 0;
  }
  // Ids of the shown entries of a list (entries are named by their id).
  std::vector<int> Entries(const std::string& list) {
    std::vector<int> ids;
    for (const Json& c : Tree(list).value("children", Json::array()))
      if (c.value("shown", true)) ids.push_back(std::stoi(c.value("name", std::string("0"))));
    return ids;
  }

  std::set<int> kinds;   // tile and panel kinds used
  std::set<int> events;  // event ids answered

  // One skill card of the free panel taken with confirm (kinds 2, 3).
  void TakeFreeCard() {
    const std::vector<int> cards = Entries("CenterMap/BtnUp/Image");
    ASSERT_FALSE(cards.empty());
    const int id = cards.front();
    const int lv = Level(id);
    Tap("CenterMap/BtnUp/Image/" + std::to_string(id));
    Tap("CenterMap/BtnUp/Btn");
    kinds.insert({2, 3});
    EXPECT_EQ(Level(id), lv + 1) << "skill " << id << " taken";
    EXPECT_FALSE(Shown("CenterMap"));
  }

  void AttributeCards() {
    const std::vector<int> cards = Entries("CenterMap/BtnUp/Image");
    ASSERT_EQ(cards.size(), 3u);
    const char* keys[] = {"", "att", "def", "max_life", "max_neng"};
    const int gain[] = {0, 1, 1, 20, 20};
    const int id = cards.back();
    const int64_t before = Int(keys[id]);
    Tap("CenterMap/BtnUp/Image/" + std::to_string(id));
    Tap("CenterMap/BtnUp/Btn");
    kinds.insert({2, 3});
    EXPECT_EQ(Int(keys[id]), before + gain[id]) << keys[id];
  }

  void FreeSkill() {
    if (!kinds.contains(6)) {
      const int64_t money = Int("money");
      Tap("CenterMap/BtnUp/Btn2");
      kinds.insert(6);
      EXPECT_EQ(Int("money"), money + 20) << "closing takes 20 gold";
      return;
    }
    TakeFreeCard();
  }

  void Shop() {
    game_.Send("setint money 1000");
    Tap("CenterMap/BtnUp/Btn4");
    kinds.insert(12);
    EXPECT_EQ(Int("money"), 950);
    const std::vector<int> cards = Entries("CenterMap/BtnUp/Image");
    ASSERT_FALSE(cards.empty());
    const int id = cards.front();
    const int lv = Level(id);
    const std::string card = "CenterMap/BtnUp/Image/" + std::to_string(id);
    const int price = std::stoi(Tree(card + "/Money/Num").value("text", std::string("0")));
    Tap("CenterMap/BtnUp/Image/" + std::to_string(id));
    Tap("CenterMap/BtnUp/Btn3");
    kinds.insert({2, 13});
    EXPECT_EQ(Level(id), lv + 1);
    EXPECT_EQ(Int("money"), 950 - price);
    EXPECT_GT(price, 0);
    Tap("CenterMap/BtnUp/Btn5");
    kinds.insert(11);
    EXPECT_FALSE(Shown("CenterMap"));
  }

  // Answers one option of the open event panel, preferring one not answered yet.
  void Event() {
    const std::vector<int> options = Entries("CenterMap/Event/Image");
    ASSERT_FALSE(options.empty());
    int id = options.back();
    for (int o : options)
      if (!events.contains(o)) {
        id = o;
        break;
      }
    game_.Send("setint money 500");
    const int64_t max_skill = Int("max_skill");
    Tap("CenterMap/Event/Image/" + std::to_string(id));
    kinds.insert(8);
    events.insert(id);
    if (id == 1 || id == 10) return TakeFreeCard();
    if (id == 8) return Upgrade();
    if (Shown("CenterMap/Event")) {
      // Refused (energy short for 6): the panel waits; leave instead.
      EXPECT_EQ(id, 6);
      return Tap("CenterMap/Event/Image/16");
    }
    static const std::map<int, int64_t> kGold = {{2, -100}, {4, 200},  {7, 200},  {9, -100},
                                                 {11, 100}, {13, -50}, {14, -50}, {15, -50}};
    const auto gold = kGold.find(id);
    EXPECT_EQ(Int("money"), 500 + (gold == kGold.end() ? 0 : gold->second)) << "event " << id;
    EXPECT_EQ(Int("max_skill"), id == 9 ? max_skill + 1 : max_skill) << "event " << id;
  }

  void Upgrade() {
    const std::vector<int> entries = Entries("CenterMap/SkillUps/Image");
    if (entries.empty()) {
      Tap("CenterMap/SkillUps/Btns/Btn2");
      return;
    }
    const int lv = Level(entries.front());
    Tap("CenterMap/SkillUps/Image/" + std::to_string(entries.front()));
    Tap("CenterMap/SkillUps/Btns/Btn");
    kinds.insert({14, 3});
    EXPECT_EQ(Level(entries.front()), lv + 1);
  }

  // Uses the tile of `slot`; false when it was the final boss's.
  bool UseTile(const std::string& slot) {
    const std::string label = Tree(slot + "/Btn/Text").value("text", std::string());
    const auto it = kTiles.find(label);
    EXPECT_NE(it, kTiles.end()) << label;
    if (it == kTiles.end()) return true;
    const int kind = it->second;
    const int64_t money = Int("money"), m1 = Int("m1"), m2 = Int("m2");
    if (kind == 18) game_.Send("setint m1 0");
    if (kind == 19) game_.Send("setint m2 0");
    Tap(slot + "/Btn");
    kinds.insert(kind);
    switch (kind) {
      case 1:
        AttributeCards();
        break;
      case 5:
        FreeSkill();
        break;
      case 10:
        Shop();
        break;
      case 7:
      case 9:
        Event();
        break;
      case 18:
        EXPECT_EQ(Int("m1"), 1) << m1;
        break;
      case 19:
        EXPECT_EQ(Int("m2"), 1) << m2;
        break;
      case 20:
        EXPECT_EQ(Int("special"), 7);
        break;
      case 21:
        EXPECT_EQ(Int("money"), money + 50);
        break;
      case 17:
        return false;
    }
    return true;
  }

  bool Done() const {
    for (int k : {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 18, 19, 20, 21})
      if (!kinds.contains(k)) return false;
    return true;
  }

 private:
  GameProcess& game_;
};

Json StrongSave() {
  Json save = SkilledSave();
  save["user"]["1"]["att"] = 4000;
  save["user"]["1"]["def"] = 3000;
  save["user"]["1"]["life"] = 200000;
  save["def_sk"] = Json::object();
  return save;
}

TEST(ChoiceJourney, EveryChoiceKindIsTakenWithTheStoreCheckedAfterEach) {
  GameProcess game({"--seed", "5"});
  ASSERT_TRUE(game.Started());
  std::istringstream enter(EnterLevelOne(StrongSave()));
  for (std::string line; std::getline(enter, line);) game.Send(line);
  ASSERT_EQ(game.Ask("scene"), "Att");
  game.Send("setint max_skill 20");
  Player p(game);
  bool boss = false;
  for (int step = 0; step < 4000 && !boss && !testing::Test::HasFatalFailure(); ++step) {
    bool acted = false;
    for (const char* slot : {"Y1", "Y2", "Y3", "Y4"}) {
      const std::string btn = std::string(slot) + "/Btn";
      if (!p.Shown(btn)) continue;
      if (!p.Done() && p.Tree(btn + "/Text").value("text", std::string()) == "前往通关BOSS") {
        // Not yet: the final boss waits while the other slots fight on.
        game.Send("setint lvnum 12");
        game.Send("setint next_boss 10");
        continue;
      }
      boss = !p.UseTile(slot);
      acted = true;
      break;
    }
    if (!acted) HitFirstEnemy(p);
    game.Send("frames 40");
    ASSERT_EQ(game.Ask("int isrun"), "1") << "the hero fell at step " << step;
  }
  ASSERT_TRUE(boss) << "never reached the final boss";
  std::string used;
  for (int k : p.kinds) used += std::to_string(k) + " ";
  EXPECT_TRUE(p.Done()) << "kinds used: " << used;
  // The final boss, then the loot list of the result panel and the way home.
  for (int i = 0; i < 400 && game.Ask("int isrun") == "1"; ++i) {
    if (p.Shown("Boss/Enemy")) game.Send("tap Boss/Enemy");
    game.Send("frames 40");
  }
  ASSERT_EQ(game.Ask("int isrun"), "0");
  ASSERT_TRUE(p.Shown("GameOver"));
  p.Tap("GameOver/EquipsBtn");
  EXPECT_TRUE(p.Shown("GameOver/Equips"));
  EXPECT_EQ(p.Tree("GameOver/Equips/Bottom/Backs").value("children", Json::array()).size(),
            Json::parse(game.Ask("str over_equip")).size());
  game.Send("tap GameOver/Equips/Home");
  game.Send("frames 30");
  EXPECT_EQ(game.Ask("scene"), "AttHome");
}

// Killed with SIGKILL between two of a teleport's special refills, the game comes back with them:
// the next refills of the teleport's kind are special again until the count runs out.
TEST(ChoiceJourney, ARunKilledDuringATeleportGoesOnWithItsSpecialRefills) {
  TempData dir;
  const std::vector<std::string> args{"--seed", "5", "--store", dir.Root() + "/save.db"};
  int64_t kind = 0;
  {
    GameProcess game(args);
    ASSERT_TRUE(game.Started());
    std::istringstream enter(EnterLevelOne(StrongSave()));
    for (std::string line; std::getline(enter, line);) game.Send(line);
    ASSERT_EQ(game.Ask("scene"), "Att");
    Player p(game);
    // Play until a teleport places gold mines (kinds 1 to 3).
    for (int step = 0; step < 4000 && !(kind >= 1 && kind <= 3); ++step) {
      // The final boss never comes: the kills stay below the level's target.
      if (p.Int("lvnum") > 20) game.Send("setint lvnum 12");
      const std::string slot = p.TileSlot();
      if (slot.empty()) {
        p.Attack();
      } else if (p.Label(slot + "/Btn/Text") == "次元传送") {
        p.Tap(slot + "/Btn");
        kind = p.Int("special_kind");
        if (kind >= 1 && kind <= 3) {
          // One refill of the seven, then the game dies.
          ASSERT_EQ(p.Label(slot + "/Btn/Text"), "金矿");
          p.Tap(slot + "/Btn");
          ASSERT_EQ(p.Int("special"), 6);
        }
      } else {
        p.UseTile(slot);
      }
      ASSERT_EQ(game.Ask("int isrun"), "1");
    }
    ASSERT_TRUE(kind >= 1 && kind <= 3) << "no teleport to gold mines";
    game.Send("frames 5");  // the store is written between frames
    ASSERT_EQ(p.Int("special"), 6);
    ASSERT_TRUE(game.Kill());
  }

  GameProcess game(args);
  ASSERT_TRUE(game.Started());
  game.Send("frames 10");
  ASSERT_EQ(game.Ask("scene"), "Att");
  Player p(game);
  EXPECT_EQ(p.Int("special_kind"), kind);
  ASSERT_EQ(p.Int("special"), 6);
  int special_refills = 0;
  for (int step = 0; step < 400 && p.Int("special") > 0; ++step) {
    const std::string slot = p.TileSlot();
    if (slot.empty()) {
      p.Attack();
      continue;
    }
    const int64_t left = p.Int("special"), money = p.Int("money");
    const bool mine = p.Label(slot + "/Btn/Text") == "金矿";
    if (mine) {
      p.Tap(slot + "/Btn");
      EXPECT_EQ(p.Int("money"), money + 50);
    } else {
      p.UseTile(slot);
    }
    if (p.Int("special") == left - 1) {
      ++special_refills;
      EXPECT_EQ(p.Label(slot + "/Btn/Text"), "金矿") << "the refill of " << slot << " is special";
    }
  }
  EXPECT_EQ(p.Int("special"), 0);
  EXPECT_GE(special_refills, 1);
}

// What the player sees of the slots, the open panel, the mercenary and the run's counters.
Json Seen(GameProcess& game, Player& p) {
  Json seen = Json::object();
  for (const char* slot : {"Y1", "Y2", "Y3", "Y4"}) {
    const std::string s = slot;
    Json one = Json::object();
    if (p.Shown(s + "/Btn"))
      one["tile"] = {p.Label(s + "/Btn/Text"), p.Tree(s + "/Btn/Icon").value("sprite", "")};
    if (p.Shown(s + "/Enemy"))
      for (const char* label : {"Name", "Att/Num", "Def/Num", "Xue/Num"})
        one[label] = p.Label(s + "/Enemy/" + label);
    seen[s] = one;
  }
  for (const char* panel : {"CenterMap/BtnUp", "CenterMap/Event", "CenterMap/SkillUps"})
    seen[panel] = p.Shown(panel) ? p.Tree(std::string(panel) + "/Image") : Json();
  if (p.Shown("CenterMap/BtnUp/Btn4")) seen["refresh"] = p.Label("CenterMap/BtnUp/Btn4/Num");
  seen["mer"] = p.Shown("Users/Mer/Die") ? p.Label("Users/Mer/Die/Text") : "alive";
  for (const char* key : {"money", "lvnum", "m1", "m2", "special", "isrun", "next_boss"})
    seen[key] = p.Int(key);
  seen["skill"] = game.Ask("str skill");
  return seen;
}

// Killed with SIGKILL at seeded moments, with tiles waiting in the slots and now and then the
// shop open after paid refreshes, the game comes back showing every tile and offer as it was,
// with the run's gold neither doubled nor lost.
TEST(ChoiceJourney, RandomKillsWithTilesAndTheShopOpenLoseNothing) {
  TempData dir;
  const std::vector<std::string> args{"--seed", "5", "--store", dir.Root() + "/save.db"};
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  auto game = std::make_unique<GameProcess>(args);
  ASSERT_TRUE(game->Started());
  std::istringstream enter(EnterLevelOne(StrongSave()));
  for (std::string line; std::getline(enter, line);) game->Send(line);
  ASSERT_EQ(game->Ask("scene"), "Att");
  int shops = 0, tiles = 0;
  for (int round = 0; round < 8 && !testing::Test::HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Player p(*game);
    // Fight until a tile waits, by taps or by automatic play.
    const int wanted = std::uniform_int_distribution(1, 2)(random);
    const bool automatic = random() % 2 == 0;
    game->Send("setint automatic1 0");  // choices are not skipped
    game->Send(automatic ? "setint automatic 1" : "setint automatic 0");
    for (int step = 0; step < 300; ++step) {
      if (p.Int("lvnum") > 20) game->Send("setint lvnum 12");
      int waiting = 0;
      for (const char* slot : {"Y1", "Y2", "Y3", "Y4"})
        waiting += p.Shown(std::string(slot) + "/Btn") ? 1 : 0;
      if (waiting >= wanted) break;
      if (automatic) {
        game->Send("frames 40");
      } else {
        p.Attack();
      }
    }
    game->Send("setint automatic 0");
    game->Send("frames 1");
    const std::string slot = p.TileSlot();
    ASSERT_FALSE(slot.empty()) << "no tile came";
    ++tiles;
    const std::string label = p.Label(slot + "/Btn/Text");
    if (label == "技能商城") {
      // The shop open in that slot, refreshed up to twice.
      game->Send("setint money 1000");
      p.Tap(slot + "/Btn");
      const int refreshes = std::uniform_int_distribution(0, 2)(random);
      for (int i = 0; i < refreshes; ++i) p.Tap("CenterMap/BtnUp/Btn4");
      EXPECT_EQ(p.Int("money"), 1000 - (refreshes > 0 ? 50 : 0) - (refreshes > 1 ? 55 : 0));
      ++shops;
    } else if (label != "前往通关BOSS" && random() % 2 == 0) {
      p.Tap(slot + "/Btn");  // a panel it opens stays open
    }
    game->Send("frames " + std::to_string(std::uniform_int_distribution(1, 40)(random)));
    game->Send("frames 40");  // the kills under way are counted
    const Json before = Seen(*game, p);
    ASSERT_TRUE(game->Kill());
    game = std::make_unique<GameProcess>(args);
    ASSERT_TRUE(game->Started());
    game->Send("frames 10");
    ASSERT_EQ(game->Ask("scene"), "Att");
    Player again(*game);
    EXPECT_EQ(Seen(*game, again), before);
    // Whatever was open is closed again, so that the run goes on.
    if (again.Shown("CenterMap/BtnUp/Btn5")) again.Tap("CenterMap/BtnUp/Btn5");
    if (again.Shown("CenterMap/BtnUp/Btn2")) again.Tap("CenterMap/BtnUp/Btn2");
    if (again.Shown("CenterMap/Event"))
      again.Tap("CenterMap/Event/Image/" +
                std::to_string(again.Entries("CenterMap/Event/Image").back()));
    if (again.Shown("CenterMap/SkillUps/Btns/Btn2")) again.Tap("CenterMap/SkillUps/Btns/Btn2");
    game->Send("frames 5");
    ASSERT_EQ(game->Ask("int isrun"), "1");
  }
  EXPECT_GE(tiles, 8);
  RecordProperty("shops", shops);
}

}  // namespace
