#pragma once
// A fresh account walked into a level of the battle scene, the way the level screen leaves it.
#include <functional>
#include <string>

#include "TestWorld.h"
#include "core/HomeLogin.h"
#include "platform/Json.h"

// The run keys the level screen writes, then the battle scene, on the save as it stands.
inline void EnterLevel(TestWorld& world, const std::string& type = "1", const std::string& lv = "1",
                       int diff = 1) {
  world.store->SetString("runlv_type", type);
  world.store->SetString("runlv", lv);
  world.store->SetInt("runlv_diff", diff);
  world.store->SetInt("isrun", 0);
  world.Enter("Att");
  world.Frames(3);
}

// `edit` changes the new account's save before the run starts.
inline void StartLevel(TestWorld& world, const std::string& type = "1", const std::string& lv = "1",
                       int diff = 1, const std::function<void(platform::Json&)>& edit = nullptr) {
  core::HomeLogin::UserInitialization(*world.store);
  if (edit) {
    platform::Json doc = platform::Json::parse(world.store->GetString("user_system"));
    edit(doc);
    world.store->SetString("user_system", doc.dump());
  }
  EnterLevel(world, type, lv, diff);
}
