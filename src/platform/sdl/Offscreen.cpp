/*
 * Draws a scene tree into a memory surface and can write the result as a PNG. The constructor
 * builds surface, renderer and painter in that order, each on top of the one before, and
 * destruction runs the other way. If a step fails, painter_ stays null: Draw() then does nothing
 * and SavePng() returns false.
 */
#include <SDL.h>
#include <SDL_image.h>

#include "platform/Log.h"
#include "platform/sdl/Painter.h"
#include "platform/sdl/Sdl.h"

namespace platform::sdl {
namespace {

// Software rendering into a surface of the logical size: works without any video driver.
class OffscreenRenderer : public Renderer {
 public:
  explicit OffscreenRenderer(const DataFolder& files) {
    IMG_Init(IMG_INIT_PNG);
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, kLogicalWidth, kLogicalHeight, 32,
                                              SDL_PIXELFORMAT_ARGB8888);
    if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_) {
      LogError(std::string("offscreen renderer: ") + SDL_GetError());
      return;
    }
    painter_ = std::make_unique<Painter>(renderer_, files);
  }
  ~OffscreenRenderer() override {
    painter_.reset();  // its textures belong to the renderer
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
  }

  void Draw(const Node& root) override {
    if (!painter_) return;
    painter_->Draw(root);
    // SDL may queue drawing commands. Flushing carries them out, so that SavePng(), which reads
    // the surface directly, sees the finished picture.
    SDL_RenderFlush(renderer_);
  }

  bool SavePng(const Node& root, const std::string& path) override {
    if (!painter_) {
      LogError("no offscreen renderer for " + path);
      return false;
    }
    Draw(root);
    if (IMG_SavePNG(surface_, path.c_str()) != 0) {
      LogError("cannot write " + path + ": " + IMG_GetError());
      return false;
    }
    return true;
  }

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<Painter> painter_;
};

}  // namespace

std::unique_ptr<Renderer> MakeOffscreenRenderer(const DataFolder& files) {
  return std::make_unique<OffscreenRenderer>(files);
}

}  // namespace platform::sdl
