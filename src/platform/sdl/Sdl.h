#pragma once
#include <memory>
#include <string>

#include "platform/Audio.h"
#include "platform/DataFolder.h"
#include "platform/Engine.h"
#include "platform/Renderer.h"

// The desktop port of the engine layer. Nothing here exposes SDL types.
namespace platform::sdl {

// Offscreen renderer (software SDL_Renderer on an SDL_Surface; needs no video driver): Draw()
// renders the tree into its surface; SavePng(root, path) draws and writes a PNG.
std::unique_ptr<Renderer> MakeOffscreenRenderer(const DataFolder& files);

// SDL_mixer audio ("Sound/click" -> data/Sound/click.wav, cached chunks; PlayMusic loops). If the
// audio device can't open, returns an Audio that plays nothing (and logs one line).
std::unique_ptr<Audio> MakeMixerAudio(const DataFolder& files);

// Per-user folder from SDL_GetPrefPath("rpgstudio", "rpg") + "save.db".
std::string DefaultStorePath();

struct WindowOptions {
  int width = 540;
  int height = 960;
  double quit_after_seconds = 0;  // 0 = until closed
};

// The desktop loop: a resizable portrait window showing the logical 720x1280 screen letterboxed,
// events, frames and drawing. Returns the exit code.
int RunWindow(Engine& engine, const DataFolder& files, const WindowOptions& options);

}  // namespace platform::sdl
