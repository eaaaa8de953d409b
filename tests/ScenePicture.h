#pragma once
// The scene drawn offscreen as the player's screen shows it, read back pixel by pixel.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <string>

#include "TestWorld.h"
#include "platform/Color.h"
#include "platform/Node.h"
#include "platform/sdl/Sdl.h"

class ScenePicture {
 public:
  explicit ScenePicture(const platform::Node& scene) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const TempData dir;
    const std::string png = dir.Root() + "/shot.png";
    const auto files = platform::MakeDiskFolder(RPG_DATA_DIR);
    if (!platform::sdl::MakeOffscreenRenderer(*files)->SavePng(scene, png)) return;
    if (SDL_Surface* loaded = IMG_Load(png.c_str())) {
      surface_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(loaded);
    }
  }
  ~ScenePicture() { SDL_FreeSurface(surface_); }
  ScenePicture(const ScenePicture&) = delete;
  ScenePicture& operator=(const ScenePicture&) = delete;
  bool ok() const { return surface_ != nullptr; }
  platform::Color At(float x, float y) const {
    const auto* row =
        static_cast<const uint8_t*>(surface_->pixels) + static_cast<int>(y) * surface_->pitch;
    const uint32_t p = reinterpret_cast<const uint32_t*>(row)[static_cast<int>(x)];
    return {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255};
  }

 private:
  SDL_Surface* surface_ = nullptr;
};
