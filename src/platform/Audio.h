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
  void Play(std::string_view clip, float volume) override {
    ++plays;
    last_clip = clip;
    last_volume = volume;
  }
  void PlayMusic(std::string_view clip, float volume) override {
    music = clip;
    music_volume = volume;
  }
  int plays = 0;
  std::string last_clip;
  float last_volume = 0;
  std::string music;
  float music_volume = 0;
};

}  // namespace platform
