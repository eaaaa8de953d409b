#pragma once
// The three places where a double tap once pressed what its first tap opened, and what a tap can
// change there: shared by the headless test and the one in a real window.
#include <string>

#include "LevelStart.h"
#include "TestWorld.h"
#include "battle/AttRunLv.h"
#include "battle/BtnUp.h"
#include "core/HomeLogin.h"
#include "core/StaticSave.h"

// An account past the first levels; from the second difficulty on, the secret realm's button shows
// under the start button.
inline void EnterHome(TestWorld& world, int diff) {
  core::HomeLogin::UserInitialization(*world.store);
  platform::Json save = *core::StaticSave::Read(*world.store);
  save["diff"] = diff;
  save["lv"] = 8;
  core::StaticSave::Write(*world.store, save);
  world.Enter("AttHome");
  world.Seconds(0.5);
}

// A boss-reward tile in slot Y3, over which the reward's options open.
inline void EnterBattleWithBossReward(TestWorld& world) {
  // Settings of an install that has seen the first run's hints.
  world.store->SetString("arrange", R"({"arr1":{"type":1,"num":1},"arr2":{"type":1,"num":1}})");
  StartLevel(world);
  battle::AttRunLv::Instance->RefBtnUp("Y3", 0);
  world.Find("Y3/Btn")->Get<battle::BtnUp>()->type =
      battle::BtnUp::Taps().Named(*world.engine, "BossReward");
  world.Seconds(0.5);
}

// What a tap can change: the scene (and one on its way), the top panel and which of its parts
// show, the chosen run and what was asked of the server.
inline std::string Outcome(const TestWorld& world) {
  const platform::Node* top = world.engine->Panels().Top();
  std::string out = world.engine->SceneName() + (world.engine->SceneSwitchPending() ? "+" : "") +
                    " " + (top ? top->Name() : "-");
  if (top)
    for (const auto& part : top->Children())
      if (part->Shown()) out += "/" + part->Name();
  return out + " " + world.store->GetString("runlv_type") + " " +
         std::to_string(world.http.requests.size());
}
