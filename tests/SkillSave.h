#pragma once
#include <string>

#include "core/HomeLogin.h"
#include "platform/Json.h"

// A warrior with learned class skills (two cast at once, one targeted, one tree skill) and two
// targeted run skills on the bar, written into a fresh save as the game stores them.
inline platform::Json SkilledSave() {
  platform::Json save = core::HomeLogin::InitialDocument();
  save["user"]["1"]["lv"] = 5;
  save["user"]["1"]["sk"] = {{"1", 3}, {"2", 3}, {"5", 2}, {"14", 3}};
  save["def_sk"] = {{"1", 305}, {"2", 339}};
  save["sk"] = {{"305", 2}, {"339", 2}, {"309", 1}, {"310", 1}};
  return save;
}

// Every skill of SkilledSave that automatic play may cast.
inline const char* kSkilledAuto = R"({"1":1,"2":1,"14":1,"305":1,"339":1})";

// Script lines that write the save, let automatic play cast its skills and start ordinary level
// `lv` (open in the save) through the home screen as a player would.
inline std::string EnterOrdinaryLevel(const platform::Json& save, const std::string& lv) {
  return "frames 10\nsetstr user_system " + save.dump() + "\nsetstr skillauto " + kSkilledAuto +
         "\nsetint automatic2 0\ntap Home/Start\nframes 5\ntap LvFl/Btns/Image1\nframes 5\n"
         "tap Lv/Bg/LvNum/" +
         lv + "\nframes 30\n";
}
inline std::string EnterLevelOne(const platform::Json& save) {
  return EnterOrdinaryLevel(save, "1");
}
