// A player uses every battle control once in the game binary, as the window would: automatic
// play with its options, the skill list (automation, a deletion), both potions, the attribute
// sheet and surrender; the store is read after each step.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RunGame.h"
#include "SkillSave.h"
#include "platform/Json.h"

namespace {

using platform::Json;

// Splits the output so that an index stands for one printed answer. An empty line in the middle
// keeps its place as an empty string, while the newline at the very end adds no element.
std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ControlsJourney, EveryControlFromTheBattleScreen) {
  const std::string script =
      EnterLevelOne(SkilledSave()) +
      "scene\n"
      "setint automatic1 0\n"
      "tap Top/Automatic\nframes 2\n"
      "shown Automatic/TalkSelect\n"
      "tap Automatic/TalkSelect/Arr1\n"
      "int automatic1\n"
      "tap Automatic/TalkSelect/Box/Start\nframes 2\n"
      "int automatic\n"
      "frames 200\n"
      "int lvnum\n"
      "tap Top/Automatic\nframes 2\n"
      "int automatic\n"
      "tap Bottom/User/Skills\nframes 2\n"
      "tap UserDes/Skills/1\nframes 2\n"
      "tap UserDes/DesSkill/SkillAuto/Btn\n"
      "str skillauto\n"
      "tap UserDes/Skills/305\nframes 2\n"
      "tap UserDes/DesSkill/Del\nframes 2\n"
      "text TalkSelect/Box/Text\n"
      "tap TalkSelect/Box/Btn1\nframes 2\n"
      "str skill\n"
      "tap UserDes/Close\n"
      "int m1\nint m2\nint life\nint neng\n"
      "tap Bottom/TopAtt/M1\nframes 2\ntext Prompt/Text\n"
      "tap Bottom/TopAtt/M2\nframes 2\n"
      "int m1\nint m2\nint life\nint neng\n"
      "tap Bottom/User/Attr\nframes 2\n"
      "shown DesText\n"
      "tap DesText/Close\n"
      "tap Bottom/User/Surrender\nframes 2\ntap TalkSelect/Box/Btn1\nframes 10\n"
      "int isrun\ntext GameOver/Top\ntext DesText/Text1\n";
  int status = -1;
  const std::vector<std::string> l = Lines(RunGame(script, &status));
  ASSERT_EQ(status, 0);
  ASSERT_GE(l.size(), 22u);
  EXPECT_EQ(l[0], "Att");
  EXPECT_EQ(l[1], "1");
  EXPECT_EQ(l[2], "1") << "option 1 switched on";
  EXPECT_EQ(l[3], "1") << "automatic play runs";
  EXPECT_GT(std::stoi(l[4]), 0) << "and kills by itself";
  EXPECT_EQ(l[5], "0") << "the top icon stops it";
  EXPECT_FALSE(Json::parse(l[6]).contains("1")) << "skill 1 no longer automated";
  EXPECT_TRUE(Json::parse(l[6]).contains("2"));
  std::ifstream table(std::string(RPG_DATA_DIR) + "/Json/User.json");
  const std::string name = Json::parse(table)["skill"]["305"]["name"].get<std::string>();
  EXPECT_EQ(l[7], "是否确定删除技能「" + name + "」");
  const Json skill = Json::parse(l[8]);
  EXPECT_FALSE(skill.contains("305"));
  EXPECT_TRUE(skill.contains("339"));
  EXPECT_TRUE(skill.contains("1"));
  // This seed's hero is back at full life by then: the life potion is kept, with a word.
  EXPECT_EQ(l[13], "生命已满，无需饮用");
  EXPECT_EQ(l[14], l[9]);
  EXPECT_EQ(std::stoi(l[15]), std::stoi(l[10]) - 1) << "an energy potion drunk";
  EXPECT_EQ(l[16], l[11]);
  EXPECT_GT(std::stoi(l[17]), std::stoi(l[12]));
  EXPECT_EQ(l[18], "1") << "the attribute sheet opened";
  EXPECT_EQ(l[19], "0") << "surrendered";
  EXPECT_EQ(l[20], "失败");
  EXPECT_TRUE(l[21].starts_with("攻击：")) << l[21];
}

// The game a player gets has no way to its test buttons: it refuses the developer's flag.
TEST(ControlsJourney, ThePlayersGameRefusesTheDeveloperFlag) {
  int status = -1;
  RunGame("scene\n", &status, " --dev-buttons");
  EXPECT_NE(status, 0);
  // The same script without the flag must succeed, which proves that the flag caused the failure
  // above and not the script.
  RunGame("scene\n", &status);
  EXPECT_EQ(status, 0);
}

}  // namespace
