#pragma once
// A player of the game binary between waves who takes the passive run skills 309 and 310 from
// the skill cards and the skill shop, checking that the stat bar grows by exactly their amount.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "FirstEnemy.h"
#include "GameProcess.h"
#include "platform/Json.h"

// The passives whose gain the bar shows whole: 309 maximum life (20 + 20 a level), 310 maximum
// energy (10 + 10 a level).
struct Passive {
  const char* entry;
  int learned, step;
};
inline const std::map<int, Passive> kPassives = {{309, {"Life/Num", 40, 20}},
                                                 {310, {"Neng/Num", 20, 10}}};

class PassivePlayer {
 public:
  explicit PassivePlayer(GameProcess& game) : game_(game) {}
  // A tap, and everything the game printed for it read (a refused tap prints an error line).
  void Tap(const std::string& path) {
    game_.Send("tap " + path);
    game_.Send("setstr mark " + std::to_string(++mark_));
    game_.Send("str mark");
    for (int i = 0; i < 100 && game_.Read() != std::to_string(mark_); ++i) {
    }
  }
  bool Shown(const std::string& path) { return game_.Ask("shown " + path) == "1"; }
  platform::Json Tree(const std::string& path) {
    return platform::Json::parse(game_.Ask("tree " + path));
  }
  int BarMaximum(const std::string& entry) {
    const std::string text = Tree("Bottom/TopAtt/" + entry).value("text", std::string());
    return std::stoi(text.substr(text.find('/') + 1));
  }
  // The first shown card of `list` that is one of kPassives, 0 when none is.
  int PassiveCard(const std::string& list) {
    for (const platform::Json& c : Tree(list).value("children", platform::Json::array())) {
      const int id = std::stoi(c.value("name", std::string("0")));
      if (c.value("shown", true) && kPassives.contains(id)) return id;
    }
    return 0;
  }
  // Takes card `id` of `list` with `confirm`; the bar must grow by its learned or level amount.
  void TakeCard(const std::string& list, int id, const std::string& confirm) {
    const platform::Json held = platform::Json::parse(game_.Ask("str skill"), nullptr, false);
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
      // Three of the four attributes are offered: the first shown one is taken.
      const platform::Json cards =
          Tree("CenterMap/BtnUp/Image").value("children", platform::Json::array());
      if (!cards.empty()) Tap("CenterMap/BtnUp/Image/" + cards.front().value("name", ""));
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
    const platform::Json options =
        Tree("CenterMap/Event/Image").value("children", platform::Json::array());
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
  // One step between waves: the first tile shown is used (the final boss's waits while the other
  // slots fight on), else the first enemy shown is hit; then a turn's time passes.
  void Step() {
    bool acted = false;
    for (const char* slot : {"Y1", "Y2", "Y3", "Y4"}) {
      const std::string btn = std::string(slot) + "/Btn";
      if (!Shown(btn)) continue;
      const std::string tile = Tree(btn + "/Text").value("text", std::string());
      if (tile == "前往通关BOSS") {
        game_.Send("setint lvnum 12");
        game_.Send("setint next_boss 10");
        continue;
      }
      UseTile(btn, tile);
      acted = true;
      break;
    }
    if (!acted) HitFirstEnemy(*this);
    game_.Send("frames 40");
  }
  int taken = 0;

 private:
  GameProcess& game_;
  int mark_ = 0;
};
