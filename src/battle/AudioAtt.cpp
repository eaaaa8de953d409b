#include "battle/AudioAtt.h"

#include <array>
#include <string_view>

#include "core/Tool.h"
#include "platform/Engine.h"
#include "platform/Registrations.h"

namespace battle {

AudioAtt* AudioAtt::Instance = nullptr;

namespace {
// Battle sounds by number, as data/Sound/INDEX.md lists them.
constexpr std::array<std::string_view, 9> kClips = {
    "Sound/hit",    "Sound/crit", "Sound/fire",  "Sound/frost", "Sound/lightning",
    "Sound/poison", "Sound/heal", "Sound/click", "Sound/buff",
};
}  // namespace

AudioAtt::~AudioAtt() {
  if (Instance == this) Instance = nullptr;
}

const platform::Fields& AudioAtt::Declared() {
  static const platform::Fields fields = platform::Fields()
                                             .Add("clip", &AudioAtt::clip, "Sound/hit")
                                             .Add("music", &AudioAtt::music, "Sound/bgm_battle");
  return fields;
}

void AudioAtt::Start() {
  Instance = this;
  const platform::Store& store = engine().store();
  arrvolume = core::Tool::ArrangeVolume(store, "arr1").value_or(1);
  core::Tool* tool = core::Tool::Instance;
  if (!tool) return;
  tool->music_volume = core::Tool::ArrangeVolume(store, "arr2").value_or(1);
  if (!music.empty()) tool->BackgroundMusic(music);
}

void AudioAtt::AudioPay(int type) const {
  if (arrvolume <= 0) return;
  const bool own = type >= 1 && type <= static_cast<int>(kClips.size());
  const std::string_view played = own ? kClips[static_cast<size_t>(type - 1)] : clip;
  if (!played.empty()) engine().audio().Play(played, arrvolume);
}

void AudioAtt::Pay(int type) {
  if (Instance) Instance->AudioPay(type);
}

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<AudioAtt>("AudioAtt");
}  // namespace

}  // namespace battle
