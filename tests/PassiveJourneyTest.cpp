// A player in the game binary takes passive run skills from the between-wave cards and the skill
// shop: the stat bar grows by exactly what the skill's row gives at that level.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "GameProcess.h"
#include "SkillSave.h"
#include "TestWorld.h"
#include "platform/Json.h"

namespace {

using platform::Json;

// The passives whose gain the bar shows whole: 309 maximum life (20 + 20 a level), 310 maximum
// energy (10 + 10 a level).
struct Passive {
  const char* entry;
  int learned, step;
};
const std::map<int, Passive> kPassives = {{309, {"Life/Num", 40, 20}}, {310, {"Neng/Num", 20, 10}}};

class Player {
 public:
  explicit Player(GameProcess& game) : game_(game) {}
  // A tap, and everything the game printed for it read (a refused tap prints an error line).
  void Tap(const std::string& path) {
    game_.Send("tap " + path);
    game_.Send("setstr mark " + std::to_string(++mark_));
    game_.Send("str mark");
    for (int i = 0; i < 100 && game_.Read() != std::to_string(mark_); ++i) {
    }
  }
  bool Shown(const std::string& path) { return game_.Ask("shown " + path) == "1"; }
  Json Tree(const std::string& path) { return Json::parse(game_.Ask("tree " + path)); }
  int BarMaximum(const std::string& entry) {
    const std::string text = Tree("Bottom/TopAtt/" + entry).value("text", std::string());
    return std::stoi(text.substr(text.find('/') + 1));
  }
  // The first shown card of `list` that is one of kPassives, 0 when none is.
  int PassiveCard(const std::string& list) {
    for (const Json& c : Tree(list).value("children", Json::array())) {
      const int id = std::stoi(c.value("name", std::string("0")));
      if (c.value("shown", true) && kPassives.contains(id)) return id;
    }
    return 0;
  }
  // Takes card `id` of `list` with `confirm`; the bar must grow by its learned or level amount.
  void TakeCard(const std::string& list, int id, const std::string& confirm) {
    const Json held = Json::parse(game_.Ask("str skill"), nullptr, false);
    const bool levelling = held.is_object() && held.contains(std::to_string(id));
    const Passive& p = kPassives.at(id);
    const int before = BarMaximum(p.entry);
    Tap(list + "/" + std::to_string(id));
    Tap(confirm);
    EXPECT_EQ(BarMaximum(p.entry), before + (levelling ? p.step : p.learned))
        << id << (levelling ? " raised" : " learned");
    ++taken;
  }
  // Uses the tile of `btn`, taking a passive card where one is offered.
  void UseTile(const std::string& btn, const std::string& tile) {
    if (tile == "技能商城") game_.Send("setint money 100000");
    // A potion tile is taken only with room for the potion.
    if (tile == "获得生命药剂") game_.Send("setint m1 0");
    if (tile == "获得魔力药剂") game_.Send("setint m2 0");
    Tap(btn);
    if (tile == "升级一项属性") {
      Tap("CenterMap/BtnUp/Image/1");
      Tap("CenterMap/BtnUp/Btn");
    } else if (tile == "获取一个技能") {
      if (const int id = PassiveCard("CenterMap/BtnUp/Image"))
        TakeCard("CenterMap/BtnUp/Image", id, "CenterMap/BtnUp/Btn");
      else
        Tap("CenterMap/BtnUp/Btn2");
    } else if (tile == "技能商城") {
      Tap("CenterMap/BtnUp/Btn4");
      if (const int id = PassiveCard("CenterMap/BtnUp/Image"))
        TakeCard("CenterMap/BtnUp/Image", id, "CenterMap/BtnUp/Btn3");
      Tap("CenterMap/BtnUp/Btn5");
    } else if (tile == "事件" || tile == "选择BOSS奖励") {
      Event();
    }
  }
  // Answers the open event with its last option, then closes what it opened.
  void Event() {
    const Json options = Tree("CenterMap/Event/Image").value("children", Json::array());
    if (!options.empty()) Tap("CenterMap/Event/Image/" + options.back().value("name", ""));
    if (Shown("CenterMap/BtnUp")) {
      if (const int id = PassiveCard("CenterMap/BtnUp/Image"))
        TakeCard("CenterMap/BtnUp/Image", id, "CenterMap/BtnUp/Btn");
      else
        Tap("CenterMap/BtnUp/Btn2");
    }
    if (Shown("CenterMap/SkillUps")) Tap("CenterMap/SkillUps/Btns/Btn2");
    if (Shown("CenterMap/Event")) Tap("CenterMap/Event/Image/16");
  }
  int taken = 0;

 private:
  GameProcess& game_;
  int mark_ = 0;
};

TEST(PassiveJourney, APassiveTakenBetweenWavesRaisesTheStatBarByItsAmount) {
  GameProcess game({"--seed", "3"});
  ASSERT_TRUE(game.Started());
  Json save = SkilledSave();
  save["user"]["1"]["att"] = 4000;
  save["user"]["1"]["def"] = 3000;
  save["def_sk"] = Json::object();
  save["sk"] = Json::object();
  std::istringstream enter(EnterLevelOne(save));
  for (std::string line; std::getline(enter, line);) game.Send(line);
  ASSERT_EQ(game.Ask("scene"), "Att");
  game.Send("setint max_skill 20");
  Player p(game);
  for (int step = 0; step < 1500 && p.taken < 2 && !testing::Test::HasFatalFailure(); ++step) {
    bool acted = false;
    for (const char* slot : {"Y1", "Y2", "Y3", "Y4"}) {
      const std::string btn = std::string(slot) + "/Btn";
      if (!p.Shown(btn)) continue;
      const std::string tile = p.Tree(btn + "/Text").value("text", std::string());
      if (tile == "前往通关BOSS") {
        // The final boss waits while the other slots fight on.
        game.Send("setint lvnum 12");
        game.Send("setint next_boss 10");
        continue;
      }
      p.UseTile(btn, tile);
      acted = true;
      break;
    }
    if (!acted)
      for (const char* slot : {"Y1", "Y2", "Y3", "Y4"})
        if (p.Shown(std::string(slot) + "/Enemy")) {
          p.Tap(std::string(slot) + "/Enemy");
          break;
        }
    game.Send("frames 40");
    ASSERT_EQ(game.Ask("int isrun"), "1") << "the run ended at step " << step;
  }
  EXPECT_EQ(p.taken, 2) << "cards of 309 or 310 taken";
}

}  // namespace
