/*
 * Plays sound effects and one looping music track through SDL_mixer, from bytes read out of the
 * data folder. MakeMixerAudio() brings up SDL audio and the mixer, and falls back to a silent
 * object if either fails. Effects are decoded on first use and stay cached until destruction,
 * while music is streamed from a buffer that must live as long as the track. Teardown therefore
 * stops playback first, then frees the sounds, then closes the device.
 */
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <map>
#include <set>

#include "platform/Log.h"
#include "platform/sdl/Sdl.h"

namespace platform::sdl {
namespace {

// Tried in this order, and the first file that exists decides: if it cannot be decoded, the later
// extensions are not tried.
constexpr const char* kExtensions[] = {".wav", ".ogg", ".mp3"};

// MIX_MAX_VOLUME is 128 and the added half rounds to nearest, so 0.7 gives 89.6 and then 90.
int MixVolume(float volume) {
  return int(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f);
}

class MixerAudio : public Audio {
 public:
  explicit MixerAudio(const DataFolder& files) : files_(files) {}
  ~MixerAudio() override {
    Mix_HaltChannel(-1);
    StopMusic();
    for (auto& [clip, chunk] : chunks_)
      if (chunk) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  void Play(std::string_view clip, float volume) override {
    if (clip.empty()) return;
    Mix_Chunk* chunk = Chunk(std::string(clip));
    if (!chunk) return;
    // The volume belongs to this play, so it is set on a free channel before starting it.
    int channel = Mix_GroupAvailable(-1);
    if (channel < 0) {
      // An argument of -1 only reports the channel count. When all 16 are busy the pool grows to
      // 24, and the first new channel has index 16, the old count.
      const int count = Mix_AllocateChannels(-1);
      if (count >= kMaxChannels) return;  // a pile-up of clicks: drop this one
      Mix_AllocateChannels(count + 8);
      channel = count;
    }
    Mix_Volume(channel, MixVolume(volume));
    Mix_PlayChannel(channel, chunk, 0);
  }

  void PlayMusic(std::string_view clip, float volume) override {
    if (clip.empty()) {
      StopMusic();
      return;
    }
    // Asking for the track that is already loaded only adjusts its volume, so the music does not
    // start over.
    if (clip == music_clip_ && music_) {
      Mix_VolumeMusic(MixVolume(volume));
      return;
    }
    StopMusic();
    for (const char* ext : kExtensions) {
      auto bytes = files_.Read(std::string(clip) + ext);
      if (!bytes) continue;
      // The music streams from these bytes while it plays.
      music_bytes_ = std::move(*bytes);
      // The final 1 lets the mixer close the SDL_RWops, but the bytes remain owned by
      // music_bytes_. The old track had to be freed before that buffer was replaced.
      music_ = Mix_LoadMUS_RW(SDL_RWFromConstMem(music_bytes_.data(), int(music_bytes_.size())), 1);
      if (!music_) LogError("music unreadable: " + std::string(clip) + ext + ": " + Mix_GetError());
      break;
    }
    if (!music_) {
      // The prefix keeps music apart from an effect of the same name, so each gets its own log
      // line. Unlike effects, a failed track is searched for again on the next call.
      if (missing_.insert("music:" + std::string(clip)).second)
        LogError("music missing: " + std::string(clip));
      return;
    }
    music_clip_ = clip;
    Mix_VolumeMusic(MixVolume(volume));
    Mix_PlayMusic(music_, -1);
  }

 private:
  static constexpr int kMaxChannels = 64;

  Mix_Chunk* Chunk(const std::string& clip) {
    if (auto it = chunks_.find(clip); it != chunks_.end()) return it->second;
    Mix_Chunk* chunk = nullptr;
    for (const char* ext : kExtensions) {
      auto bytes = files_.Read(clip + ext);
      if (!bytes) continue;
      // Decoding copies the samples into the chunk, so `bytes` may go out of scope here, unlike
      // the music buffer.
      chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes->data(), int(bytes->size())), 1);
      if (!chunk) LogError("sound unreadable: " + clip + ext + ": " + Mix_GetError());
      break;
    }
    if (!chunk && missing_.insert(clip).second) LogError("sound missing: " + clip);
    chunks_[clip] = chunk;  // a missing clip is remembered too: one log line, no retries
    return chunk;
  }

  // The track must be freed before its bytes are cleared, because it reads from them. Calling this
  // with no music loaded is harmless.
  void StopMusic() {
    if (music_) {
      Mix_HaltMusic();
      Mix_FreeMusic(music_);
      music_ = nullptr;
    }
    music_clip_.clear();
    music_bytes_.clear();
  }

  const DataFolder& files_;
  std::map<std::string, Mix_Chunk*, std::less<>> chunks_;
  std::set<std::string> missing_;
  Mix_Music* music_ = nullptr;
  std::string music_clip_;
  std::string music_bytes_;
};

// Used when no audio device can be opened: the game runs silent.
class NoAudio : public Audio {
 public:
  void Play(std::string_view, float) override {}
  void PlayMusic(std::string_view, float) override {}
};

}  // namespace

std::unique_ptr<Audio> MakeMixerAudio(const DataFolder& files) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    LogError(std::string("no audio: ") + SDL_GetError());
    return std::make_unique<NoAudio>();
  }
  Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
  // The buffer of 1024 sample frames at 44100 Hz is about 23 ms of sound. A failure here has to
  // undo the SDL audio start above, since no MixerAudio will exist to do it.
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    LogError(std::string("no audio: ") + Mix_GetError());
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return std::make_unique<NoAudio>();
  }
  Mix_AllocateChannels(16);
  return std::make_unique<MixerAudio>(files);
}

}  // namespace platform::sdl
