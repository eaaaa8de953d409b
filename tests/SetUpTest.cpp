// The settings panel on the real home scene, the sound rules it feeds and the battle's sounds.
#include <gtest/gtest.h>

#include <string>

#include "LevelStart.h"
#include "Taps.h"
#include "TestWorld.h"
#include "battle/AudioAtt.h"
#include "core/HomeLogin.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "platform/Json.h"
#include "platform/Widgets.h"

namespace {

using platform::Json;

constexpr const char* kPanel = "SetUp/HomeSetUp/";

Json Arrange(int t1, int n1, int t2, int n2, int t3, int n3) {
  return {{"arr1", {{"type", t1}, {"num", n1}}},
          {"arr2", {{"type", t2}, {"num", n2}}},
          {"arr3", {{"type", t3}, {"num", n3}}},
          {"guide", 1}};
}

TEST(VolumeFactor, OffIsSilentAndEachStepIsAQuarter) {
  struct Case {
    Json setting;
    float factor;
    int percent;
  };
  const Case cases[] = {
      {{{"type", 0}, {"num", 3}}, 0.0f, 100},  {{{"type", 1}, {"num", 0}}, 0.25f, 25},
      {{{"type", 1}, {"num", 1}}, 0.5f, 50},   {{{"type", 1}, {"num", 2}}, 0.75f, 75},
      {{{"type", 1}, {"num", 3}}, 1.0f, 100},  {{{"type", 1}, {"num", 7}}, 1.0f, 100},
      {{{"type", 1}, {"num", -1}}, 1.0f, 100},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(core::Tool::VolumeFactor(c.setting), c.factor) << c.setting.dump();
    EXPECT_EQ(core::Tool::StepVolume(c.setting["num"].get<int>()) * 100, c.percent)
        << c.setting.dump();
  }
}

class SettingsPanel : public ::testing::Test {
 protected:
  void Open(const Json& arrange, const char* opener = "Home/SetUpBtn") {
    core::HomeLogin::UserInitialization(*world.store);
    world.store->SetString("username", "阿木");
    core::StaticSave::Write(*world.store, arrange, "arrange");
    world.Enter("AttHome");
    world.Frames(30);
    if (platform::Node* gear = world.Find("Top/Sz")) gear->SetShown(true);
    Press(world, opener);
    world.Seconds(0.6);
  }
  void Tap(const std::string& path) { Press(world, kPanel + path); }
  std::string Text(const std::string& path) const { return LabelText(world, kPanel + path); }
  std::string Sprite(const std::string& path) const {
    return world.Find(kPanel + path)->Get<platform::Image>()->sprite();
  }
  Json Stored() const { return *core::StaticSave::Read(*world.store, "arrange"); }
  float ClickVolume() const { return world.Find("Tool")->Get<platform::SoundSource>()->volume; }
  TestWorld world;
};

TEST_F(SettingsPanel, ShowsTheStoredSettings) {
  Open(Arrange(1, 3, 0, 1, 1, 3));
  ASSERT_TRUE(world.Find("SetUp/HomeSetUp")->Shown());
  EXPECT_EQ(Text("User/Username"), "用户名：阿木");
  EXPECT_EQ(Text("Arr1/Text"), "100%");
  EXPECT_EQ(Text("Arr2/Text"), "50%");
  EXPECT_EQ(Text("Arr3/Text"), core::Tool::GetColorText(3));
  EXPECT_NE(Text("Arr3/Text").find("精良"), std::string::npos);
  EXPECT_EQ(Sprite("Arr1/Image"), "Img/Bg/kgt/1");
  EXPECT_EQ(Sprite("Arr2/Image"), "Img/Bg/kgt/0");
  EXPECT_EQ(Text("Sign/Text"),
            "签到可获得" + std::to_string(core::Tool::Instance->GetSignMasonry()) + "砖石");
  EXPECT_FLOAT_EQ(ClickVolume(), 1.0f);
}

TEST_F(SettingsPanel, TheGearOpensItToo) {
  Open(Arrange(1, 1, 1, 1, 0, 1), "Top/Sz");
  EXPECT_TRUE(world.Find("SetUp/HomeSetUp")->Shown());
  EXPECT_EQ(Text("Arr1/Text"), "50%");
}

// Sign-in and the reward videos are shown and say they are not open yet.
TEST_F(SettingsPanel, SignInAndVideosSayTheyAreComingSoon) {
  Open(Arrange(1, 1, 1, 1, 0, 1));
  for (const char* button : {"Sign/Btn", "Arr4/Btn", "Arr5/Btn", "Arr6/Btn"}) {
    Tap(button);
    EXPECT_EQ(LabelText(world, "Prompt"), "该功能即将开放") << button;
    world.Seconds(2);
  }
}

TEST_F(SettingsPanel, SteppingStopsAtEachSettingsLimits) {
  struct Case {
    int arr, from;
    const char* button;
    int to;
    std::string shown;
  };
  const Case cases[] = {
      {3, 1, "Left", 1, core::Tool::GetColorText(1)},
      {3, 5, "Right", 5, core::Tool::GetColorText(5)},
      {3, 2, "Left", 1, core::Tool::GetColorText(1)},
      {2, 3, "Right", 3, "100%"},
      {2, 1, "Left", 0, "25%"},
      {1, 0, "Left", 0, "25%"},
      {1, 2, "Right", 3, "100%"},
  };
  Open(Arrange(1, 1, 1, 1, 1, 1));
  for (const Case& c : cases) {
    const std::string key = "arr" + std::to_string(c.arr);
    Json arrange = Stored();
    arrange[key]["num"] = c.from;
    core::StaticSave::Write(*world.store, arrange, "arrange");
    Tap("Arr" + std::to_string(c.arr) + "/" + c.button);
    EXPECT_EQ(Stored()[key]["num"], c.to) << key << " from " << c.from << " " << c.button;
    EXPECT_EQ(Text("Arr" + std::to_string(c.arr) + "/Text"), c.shown) << key;
  }
  EXPECT_EQ(Stored()["guide"], 1) << "the first run's hint flag stays";
}

TEST_F(SettingsPanel, SwitchingEffectsOffSilencesClicksAtOnce) {
  Open(Arrange(1, 2, 1, 1, 0, 1));
  EXPECT_FLOAT_EQ(ClickVolume(), 0.75f);
  Tap("Arr1/Image");
  EXPECT_EQ(Stored()["arr1"]["type"], 0);
  EXPECT_EQ(Sprite("Arr1/Image"), "Img/Bg/kgt/0");
  EXPECT_FLOAT_EQ(ClickVolume(), 0.0f);
  Tap("Arr1/Right");  // the next tap's click is already silent
  EXPECT_FLOAT_EQ(world.audio.last_volume, 0.0f);
  EXPECT_FLOAT_EQ(ClickVolume(), 0.0f) << "a step does not switch it back on";
  Tap("Arr1/Image");
  EXPECT_FLOAT_EQ(ClickVolume(), 1.0f);
  // The music is not the click's business: its switch leaves the click alone.
  Tap("Arr2/Image");
  EXPECT_EQ(Stored()["arr2"]["type"], 0);
  EXPECT_FLOAT_EQ(ClickVolume(), 1.0f);
}

// The settings are the device's: the cloud save neither carries them nor brings others.
TEST_F(SettingsPanel, CloudUploadAndLoadLeaveTheSettingsAlone) {
  Open(Arrange(0, 2, 1, 0, 1, 4));
  const std::string before = world.store->GetString("arrange");
  Tap("Cloud/Upload");
  const int up = world.http.Last("refusernew");
  ASSERT_GE(up, 0);
  for (const auto& [name, value] : world.http.requests[static_cast<size_t>(up)].fields)
    EXPECT_EQ(value.find("arr1"), std::string::npos) << name;
  world.http.Reply(static_cast<size_t>(up), "1");
  world.Frames(3);

  Tap("Cloud/Download");
  const int down = world.http.Last("zdmember");
  ASSERT_GE(down, 0);
  Json cloud = *core::StaticSave::Read(*world.store);
  cloud["money"] = 777;
  cloud["arrange"] = Arrange(1, 3, 1, 3, 0, 1);  // a stray copy inside the save changes nothing
  world.http.Reply(static_cast<size_t>(down), "2|12|" + cloud.dump());
  world.Frames(3);
  EXPECT_EQ(core::StaticSave::Read(*world.store)->value("money", 0), 777) << "the load arrived";
  EXPECT_EQ(world.store->GetString("arrange"), before);
  EXPECT_FLOAT_EQ(ClickVolume(), 0.0f);
}

// The battle reads the settings when its scene starts.
TEST(BattleSounds, EffectsFollowTheFirstSettingMusicTheSecondAtTheStart) {
  TestWorld world;
  core::HomeLogin::UserInitialization(*world.store);
  core::StaticSave::Write(*world.store, Arrange(1, 1, 1, 0, 0, 1), "arrange");
  EnterLevel(world);
  battle::AudioAtt* player = battle::AudioAtt::Instance;
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(world.audio.music, "Sound/bgm_battle");
  EXPECT_FLOAT_EQ(world.audio.music_volume, 0.25f);
  struct Case {
    int type;
    const char* clip;
  };
  for (const Case& c : {Case{1, "Sound/hit"}, Case{8, "Sound/click"}, Case{9, "Sound/buff"},
                        Case{0, "Sound/hit"}, Case{12, "Sound/hit"}}) {
    const int plays = world.audio.plays;
    player->AudioPay(c.type);
    EXPECT_EQ(world.audio.plays, plays + 1) << c.type;
    EXPECT_EQ(world.audio.last_clip, c.clip) << c.type;
    EXPECT_FLOAT_EQ(world.audio.last_volume, 0.5f) << c.type;
  }

  // Changed during the run, the settings wait for the next battle.
  core::StaticSave::Write(*world.store, Arrange(0, 1, 1, 3, 0, 1), "arrange");
  const int plays = world.audio.plays;
  player->AudioPay(1);
  EXPECT_EQ(world.audio.plays, plays + 1);
  EXPECT_FLOAT_EQ(core::Tool::Instance->music_volume, 0.25f);

  EnterLevel(world);
  ASSERT_NE(battle::AudioAtt::Instance, nullptr);
  EXPECT_FLOAT_EQ(world.audio.music_volume, 1.0f);
  const int silent = world.audio.plays;
  for (int type = 0; type <= 10; ++type) battle::AudioAtt::Instance->AudioPay(type);
  EXPECT_EQ(world.audio.plays, silent) << "effects off: no battle sound at all";
}

}  // namespace
