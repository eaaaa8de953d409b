#pragma once
#include <string>
#include <string_view>

namespace platform {

// Plays short clips by resource path ("Sound/click"). Volume 0..1.
class Audio {
 public:
  virtual ~Audio() = default;
  virtual void Play(std::string_view clip, float volume) = 0;
  // Background music; an empty clip stops it.
  virtual void PlayMusic(std::string_view clip, float volume) = 0;
};

// Counts what would have been played (headless runs and tests).
class SilentAudio : public Audio {
 public:
  void Play(std::string_view clip, float) override {
    ++plays;
    last_clip = clip;
  }
  void PlayMusic(std::string_view clip, float) override { music = clip; }
  int plays = 0;
  std::string last_clip;
  std::string music;
};

}  // namespace platform
