/*
 * Produces the textures for pictures and panels at their exact output size and keeps them within
 * memory bounds. A picture request goes from the scaled-texture cache to the decoded sources, then
 * to the data folder, and falls back to a generated tile; the result is resampled and uploaded.
 * Panels are computed pixel by pixel from a coverage function. Both store their textures in a
 * TextureLru, which owns them, and a null texture there stands for a failure not to be retried.
 * Pixel loops work on 32-bit ARGB surfaces with unpremultiplied colour.
 */
#include "platform/sdl/Textures.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>

#include "platform/Log.h"

namespace platform::sdl {

// splice moves the list node without invalidating iterators, so the one held in index_ stays
// right. Remembered failures are found too, so callers check `texture` as well as the pointer.
const TextureLru::Entry* TextureLru::Find(const std::string& key) {
  auto it = index_.find(key);
  if (it == index_.end()) return nullptr;
  order_.splice(order_.begin(), order_, it->second);
  return &it->second->second;
}

TextureLru::Entry* TextureLru::Insert(const std::string& key, SDL_Texture* texture, int w, int h) {
  if (auto it = index_.find(key); it != index_.end()) {
    bytes_ -= size_t(it->second->second.w) * it->second->second.h * 4;
    if (it->second->second.texture) SDL_DestroyTexture(it->second->second.texture);
    order_.erase(it->second);
    index_.erase(it);
  }
  order_.emplace_front(key, Entry{texture, w, h});
  index_[key] = order_.begin();
  if (texture) bytes_ += size_t(w) * h * 4;
  // The new entry is at the front and Evict keeps it, so the returned pointer is valid until a
  // later insert evicts it or the cache is cleared.
  Evict();
  return &order_.front().second;
}

void TextureLru::Evict() {
  // The newest entry always stays, however big it is.
  while (order_.size() > 1 && (bytes_ > max_bytes_ || order_.size() > max_entries_)) {
    Item& last = order_.back();
    if (last.second.texture) {
      bytes_ -= size_t(last.second.w) * last.second.h * 4;
      SDL_DestroyTexture(last.second.texture);
    }
    // The key lives inside the list node, so it has to leave the index before the node is
    // destroyed.
    index_.erase(last.first);
    order_.pop_back();
  }
}

void TextureLru::Clear() {
  for (auto& [key, entry] : order_)
    if (entry.texture) SDL_DestroyTexture(entry.texture);
  order_.clear();
  index_.clear();
  bytes_ = 0;
}

// The surface stays with the caller, who frees it whether or not the upload worked.
SDL_Texture* TextureFromSurface(SDL_Renderer* renderer, SDL_Surface* surface) {
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
  if (!texture) {
    LogError(std::string("texture: ") + SDL_GetError());
    return nullptr;
  }
  // Alpha modulation (tints, group fades) needs blending even for opaque pictures.
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  return texture;
}

namespace {

// Coverage (0..1) of the pixel centred at (px, py) by a rounded box of half-size (hx, hy) and
// corner radius r centred at (cx, cy).
float RoundedCoverage(float px, float py, float cx, float cy, float hx, float hy, float r) {
  // A border as thick as half the panel leaves no inner box; coverage 0 then makes the whole panel
  // border.
  if (hx <= 0 || hy <= 0) return 0;
  // qx and qy are measured from the centres of the corner circles, and d is the distance to the
  // outline, negative inside. On the outline itself coverage is 0.5. In a 64 px box with radius
  // 10, the pixel at (63.5, 32) has qx 9.5, d -0.5 and coverage 1, while the one at (0.5, 0.5) has
  // d about 3.4 and coverage 0.
  const float qx = std::fabs(px - cx) - (hx - r);
  const float qy = std::fabs(py - cy) - (hy - r);
  float d;
  if (qx <= 0 || qy <= 0) {
    d = std::max(qx, qy) - r;
  } else {
    d = std::sqrt(qx * qx + qy * qy) - r;
  }
  return std::clamp(0.5f - d, 0.0f, 1.0f);
}

uint32_t Pack(float r, float g, float b, float a) {
  // Clamping comes before the + 0.5, so 255 becomes 255.5 and truncates to 255 instead of spilling
  // into the next channel.
  auto byte = [](float v) { return uint32_t(std::clamp(v, 0.0f, 255.0f) + 0.5f); };
  return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

SDL_Surface* NewSurface(int w, int h) {
  return SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
}

uint32_t Fnv(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

}  // namespace

bool IsOpaque(SDL_Surface* s) {
  for (int y = 0; y < s->h; ++y) {
    const auto* row =
        reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < s->w; ++x)
      if ((row[x] >> 24) != 0xFF) return false;
  }
  return true;
}

namespace {
// Averages 2x2 blocks (alpha-weighted, so transparent pixels do not darken edges).
SDL_Surface* Halve(SDL_Surface* s, bool halve_x, bool halve_y) {
  const int w = halve_x ? std::max(1, s->w / 2) : s->w, h = halve_y ? std::max(1, s->h / 2) : s->h;
  SDL_Surface* out = NewSurface(w, h);
  if (!out) return nullptr;
  for (int y = 0; y < h; ++y) {
    auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + y * out->pitch);
    const int y0 = halve_y ? std::min(2 * y, s->h - 1) : y,
              y1 = halve_y ? std::min(2 * y + 1, s->h - 1) : y;
    for (int x = 0; x < w; ++x) {
      const int x0 = halve_x ? std::min(2 * x, s->w - 1) : x,
                x1 = halve_x ? std::min(2 * x + 1, s->w - 1) : x;
      uint32_t a = 0, r = 0, g = 0, b = 0;
      for (int yy : {y0, y1})
        for (int xx : {x0, x1}) {
          const uint32_t p = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(s->pixels) +
                                                               yy * s->pitch)[xx];
          const uint32_t pa = p >> 24;
          a += pa;
          r += (p >> 16 & 0xFF) * pa;
          g += (p >> 8 & 0xFF) * pa;
          b += (p & 0xFF) * pa;
        }
      // For one opaque pixel with red 200 and three clear ones, a is 255 and r is 200 * 255, which
      // gives red 200 at alpha 63. On an axis that is not halved the same pixel is read twice, so
      // a / 4 still holds.
      dst[x] = a == 0 ? 0 : (a / 4) << 24 | (r / a) << 16 | (g / a) << 8 | (b / a);
    }
  }
  return out;
}
}  // namespace

// Bilinear stretching reads just neighbouring pixels, so large reductions are halved first:
// 1000x600 to 200x150 goes through 500x300 and 250x150 before the final stretch. `src` is left
// alone; the caller owns the new surface, or gets null on failure. w and h must be at least 1, or
// the halving loop would not end.
SDL_Surface* Resample(SDL_Surface* src, int w, int h) {
  SDL_Surface* current = src;
  while (current->w >= 2 * w || current->h >= 2 * h) {
    SDL_Surface* half = Halve(current, current->w >= 2 * w, current->h >= 2 * h);
    // Freed before the null check so that a failed halving does not leak the previous step.
    if (current != src) SDL_FreeSurface(current);
    if (!half) return nullptr;
    current = half;
  }
  if (current->w == w && current->h == h)
    return current != src ? current : SDL_DuplicateSurface(src);
  SDL_Surface* out = NewSurface(w, h);
  if (out && SDL_SoftStretchLinear(current, nullptr, out, nullptr) != 0) {
    SDL_FreeSurface(out);
    out = nullptr;
  }
  if (current != src) SDL_FreeSurface(current);
  return out;
}

namespace {
// Each missing or broken path is reported once per run, however many renderers ask.
bool FirstReport(const std::string& path) {
  static std::mutex mutex;
  static std::set<std::string> reported;
  std::lock_guard lock(mutex);
  return reported.insert(path).second;
}

// A dark rounded tile with diagonal stripes in a colour derived from the path, so that each
// missing picture is recognisable on screen.
SDL_Surface* Placeholder(const std::string& sprite) {
  constexpr int kSize = 64;
  SDL_Surface* surface = NewSurface(kSize, kSize);
  if (!surface) return nullptr;
  const uint32_t hash = Fnv(sprite);
  const float sr = 90 + (hash & 0x7f), sg = 90 + (hash >> 8 & 0x7f), sb = 90 + (hash >> 16 & 0x7f);
  for (int y = 0; y < kSize; ++y) {
    auto* row =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
    for (int x = 0; x < kSize; ++x) {
      const float a = 255 * RoundedCoverage(x + 0.5f, y + 0.5f, 32, 32, 32, 32, 10);
      const bool stripe = ((x + y) / 6) % 2 == 0;
      row[x] = stripe ? Pack(sr, sg, sb, a) : Pack(38, 38, 46, a);
    }
  }
  return surface;
}

constexpr size_t kSourceBytes = 64u << 20;
}  // namespace

PictureCache::PictureCache(SDL_Renderer* renderer, const DataFolder& files)
    : renderer_(renderer), files_(files), scaled_(256u << 20, 4096) {}

PictureCache::~PictureCache() {
  // scaled_ destroys its own textures after this body, so the renderer has to outlive this object.
  for (auto& [sprite, surface] : sources_) SDL_FreeSurface(surface);
}

SDL_Surface* PictureCache::Decode(const std::string& sprite) {
  const std::string path = sprite + ".png";
  auto bytes = files_.Read(path);
  if (!bytes) {
    if (FirstReport(path)) LogError("picture missing: " + path);
    return nullptr;
  }
  // The reader works directly on `bytes`, which must stay alive until decoding ends. The final 1
  // makes SDL_image close the reader, on failure as well.
  SDL_Surface* decoded = IMG_Load_RW(SDL_RWFromConstMem(bytes->data(), int(bytes->size())), 1);
  if (!decoded) {
    if (FirstReport(path)) LogError("picture unreadable: " + path + ": " + IMG_GetError());
    return nullptr;
  }
  // Halve and IsOpaque read pixels as 32-bit ARGB, so whatever layout the PNG had is converted
  // here.
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(decoded);
  return argb;
}

SDL_Surface* PictureCache::Source(const std::string& sprite) {
  for (auto it = sources_.begin(); it != sources_.end(); ++it) {
    if (it->first == sprite) {
      sources_.splice(sources_.begin(), sources_, it);
      return it->second;
    }
  }
  SDL_Surface* surface = Decode(sprite);
  // The tile is stored like a real picture, so a bad path is not read again while the tile is
  // kept.
  if (!surface) surface = Placeholder(sprite);
  if (!surface) return nullptr;
  sources_.emplace_front(sprite, surface);
  source_bytes_ += size_t(surface->w) * surface->h * 4;
  // The picture just added is at the front and survives even when it alone exceeds the limit. The
  // returned surface still belongs to this list and is good until a later Source call evicts it.
  while (sources_.size() > 1 && source_bytes_ > kSourceBytes) {
    source_bytes_ -= size_t(sources_.back().second->w) * sources_.back().second->h * 4;
    SDL_FreeSurface(sources_.back().second);
    sources_.pop_back();
  }
  return surface;
}

const TextureLru::Entry* PictureCache::Get(const std::string& sprite, int w, int h) {
  w = std::clamp(w, 1, 8192);
  h = std::clamp(h, 1, 8192);
  const std::string key = sprite + '@' + std::to_string(w) + 'x' + std::to_string(h);
  if (const auto* found = scaled_.Find(key)) return found->texture ? found : nullptr;
  SDL_Texture* texture = nullptr;
  bool opaque = false;
  if (SDL_Surface* source = Source(sprite)) {
    if (SDL_Surface* scaled = Resample(source, w, h)) {
      opaque = IsOpaque(scaled);
      texture = TextureFromSurface(renderer_, scaled);
      SDL_FreeSurface(scaled);
    }
  }
  TextureLru::Entry* entry = scaled_.Insert(key, texture, w, h);
  entry->opaque = opaque;
  return entry->texture ? entry : nullptr;
}

const TextureLru::Entry* PanelCache::Get(const PanelStyle& s, float scale) {
  char key[160];
  // Sizes are keyed to a tenth of a logical pixel, so widths 100.02 and 100.04 share a texture.
  std::snprintf(
      key, sizeof key, "%.1f|%.1f|%.1f|%.1f|%08x|%08x|%.3f", s.w, s.h, s.radius, s.border_width,
      unsigned(s.fill.r << 24 | s.fill.g << 16 | s.fill.b << 8 | s.fill.a),
      unsigned(s.border.r << 24 | s.border.g << 16 | s.border.b << 8 | s.border.a), scale);
  if (const auto* found = cache_.Find(key)) return found->texture ? found : nullptr;

  const int w = std::max(1, int(std::ceil(s.w * scale)));
  const int h = std::max(1, int(std::ceil(s.h * scale)));
  SDL_Surface* surface = NewSurface(w, h);
  if (!surface) return nullptr;
  const float hx = w / 2.0f, hy = h / 2.0f;
  // An oversized radius is held to half the shorter side, giving a pill shape: 200x40 px allows at
  // most 20.
  const float r = std::clamp(s.radius * scale, 0.0f, std::min(hx, hy));
  // A fully transparent border counts as none, so the fill reaches the outer edge.
  const float bw = s.border.a ? std::max(0.0f, s.border_width * scale) : 0.0f;
  const float ir = std::max(0.0f, r - bw);
  const float fa = s.fill.a / 255.0f, ba = s.border.a / 255.0f;
  SDL_LockSurface(surface);
  for (int y = 0; y < h; ++y) {
    auto* row =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
    for (int x = 0; x < w; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      const float outer = RoundedCoverage(px, py, hx, hy, hx, hy, r);
      if (outer <= 0) {
        row[x] = 0;
        continue;
      }
      const float inner = bw > 0 ? RoundedCoverage(px, py, hx, hy, hx - bw, hy - bw, ir) : 1.0f;
      // Border outside the inner box, fill inside it, both weighted by their own alpha.
      const float wf = inner * fa, wb = (1 - inner) * ba;
      const float a = wf + wb;
      if (a <= 0) {
        row[x] = 0;
        continue;
      }
      // On the seam with inner 0.5, fill alpha 0.5 and an opaque border, wf is 0.25, wb 0.5 and a
      // 0.75, so the colour is one third fill and two thirds border. Dividing by a keeps the
      // colour unpremultiplied, and `outer` scales alpha alone, so the rim fades without
      // darkening.
      row[x] = Pack((wf * s.fill.r + wb * s.border.r) / a, (wf * s.fill.g + wb * s.border.g) / a,
                    (wf * s.fill.b + wb * s.border.b) / a, 255 * a * outer);
    }
  }
  SDL_UnlockSurface(surface);
  SDL_Texture* texture = TextureFromSurface(renderer_, surface);
  SDL_FreeSurface(surface);
  const auto* entry = cache_.Insert(key, texture, w, h);
  return entry->texture ? entry : nullptr;
}

}  // namespace platform::sdl
