#pragma once
#include <SDL.h>

#include <list>
#include <string>
#include <unordered_map>

#include "platform/Color.h"
#include "platform/DataFolder.h"

namespace platform::sdl {

// Textures by key, least recently used first out once the byte or entry bound is passed.
class TextureLru {
 public:
  struct Entry {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    bool opaque = false;  // every pixel has full alpha: may be copied without blending
  };
  TextureLru(size_t max_bytes, size_t max_entries)
      : max_bytes_(max_bytes), max_entries_(max_entries) {}
  ~TextureLru() { Clear(); }
  TextureLru(const TextureLru&) = delete;
  TextureLru& operator=(const TextureLru&) = delete;

  const Entry* Find(const std::string& key);
  // Takes ownership of `texture` (which may be null: a remembered failure).
  Entry* Insert(const std::string& key, SDL_Texture* texture, int w, int h);
  void Clear();
  size_t size() const { return index_.size(); }
  size_t bytes() const { return bytes_; }

 private:
  using Item = std::pair<std::string, Entry>;
  void Evict();
  size_t max_bytes_, max_entries_;
  size_t bytes_ = 0;
  std::list<Item> order_;  // most recent first
  std::unordered_map<std::string, std::list<Item>::iterator> index_;
};

// Pictures from the data folder ("Img/Bg/1" -> "Img/Bg/1.png"), resampled once to the output
// pixel size they are drawn at, so a frame only copies pixels (the software renderer would
// otherwise rescale every picture every frame). A missing or broken picture gets a generated
// placeholder tile; each such path is logged once per run.
class PictureCache {
 public:
  PictureCache(SDL_Renderer* renderer, const DataFolder& files);
  ~PictureCache();
  PictureCache(const PictureCache&) = delete;
  PictureCache& operator=(const PictureCache&) = delete;
  const TextureLru::Entry* Get(const std::string& sprite, int w, int h);

 private:
  // Decoded pictures, kept a while so that a new size needs no second decode.
  SDL_Surface* Source(const std::string& sprite);
  SDL_Surface* Decode(const std::string& sprite);
  SDL_Renderer* renderer_;
  const DataFolder& files_;
  std::list<std::pair<std::string, SDL_Surface*>> sources_;  // most recent first
  size_t source_bytes_ = 0;
  TextureLru scaled_;
};

// A filled rounded rectangle with an optional border, rasterised (anti-aliased) at `scale`
// output pixels per logical pixel.
struct PanelStyle {
  float w = 0, h = 0, radius = 0, border_width = 0;
  Color fill, border;
};
class PanelCache {
 public:
  explicit PanelCache(SDL_Renderer* renderer) : renderer_(renderer), cache_(96u << 20, 512) {}
  const TextureLru::Entry* Get(const PanelStyle& style, float scale);
  void Clear() { cache_.Clear(); }

 private:
  SDL_Renderer* renderer_;
  TextureLru cache_;
};

SDL_Texture* TextureFromSurface(SDL_Renderer* renderer, SDL_Surface* surface);
bool IsOpaque(SDL_Surface* argb);
// Resamples an ARGB8888 surface to w x h (box-filtered halvings, then bilinear).
SDL_Surface* Resample(SDL_Surface* argb, int w, int h);

}  // namespace platform::sdl
