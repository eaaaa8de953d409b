#pragma once
#include <SDL.h>

#include "platform/DataFolder.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/sdl/Text.h"
#include "platform/sdl/Textures.h"

namespace platform::sdl {

// Draws a scene tree with an SDL_Renderer whose coordinates are logical pixels (the window sets a
// logical size; the offscreen surface is the logical size). One instance per SDL_Renderer.
class Painter {
 public:
  Painter(SDL_Renderer* renderer, const DataFolder& files);
  // Output pixels per logical pixel; text and panels are rasterised at this density.
  void SetScale(float scale) { scale_ = scale > 0 ? scale : 1; }
  float scale() const { return scale_; }
  // Clears the target and draws the tree; the caller presents or reads back.
  void Draw(const Node& root);

 private:
  void DrawNode(const Node& node, float ox, float oy, float alpha);
  void DrawImage(const Image& image, const SDL_FRect& r, float alpha);
  void DrawPicture(const TextureLru::Entry& picture, const SDL_FRect& r, float fill,
                   float offset_x);
  void DrawLabel(const Label& label, const SDL_FRect& r, float alpha);
  void DrawInput(const InputField& field, const Label* style, const SDL_FRect& r, float alpha);
  // Places the text texture in `r` by alignment, vertically centred; returns its logical box.
  SDL_FRect DrawText(const TextureLru::Entry& text, Align align, const SDL_FRect& r, float alpha,
                     int shadow_px, int outline_px = 0, bool top = false);
  float Snap(float v) const { return SDL_roundf(v * scale_) / scale_; }

  SDL_Renderer* renderer_;
  float scale_ = 1;
  const InputField* focused_ = nullptr;
  PictureCache pictures_;
  PanelCache panels_;
  TextCache texts_;
};

}  // namespace platform::sdl
