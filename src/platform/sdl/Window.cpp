#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Cpus.h"
#include "platform/Log.h"
#include "platform/Widgets.h"
#include "platform/sdl/Painter.h"
#include "platform/sdl/Sdl.h"

namespace platform::sdl {

std::string DefaultStorePath() {
  char* folder = SDL_GetPrefPath("rpgstudio", "rpg");
  if (!folder) {
    LogError(std::string("no per-user folder, saving next to the program: ") + SDL_GetError());
    return "save.db";
  }
  // SDL's folder string already ends with a separator, and it has to be released with SDL_free.
  std::string path = std::string(folder) + "save.db";
  SDL_free(folder);
  return path;
}

namespace {

constexpr double kFrameSeconds = 1.0 / 60;
constexpr double kMaxIdleWait = 1.0;
// A longer gap between two frames is no time the player saw pass.
constexpr double kMaxStall = 2.0;

double Now() {
  return double(SDL_GetPerformanceCounter()) / double(SDL_GetPerformanceFrequency());
}

void AppendTyped(InputField& field, std::string_view typed) {
  std::string text = field.text();
  // The limit counts code points, not bytes: with max_length 10 and a text of 8 Chinese characters
  // (24 bytes), room is 2. A text already at or over the limit gives 0, as the unsigned
  // subtraction would otherwise wrap to a huge number.
  size_t room = field.max_length > Utf8Length(text) ? field.max_length - Utf8Length(text) : 0;
  uint32_t cp;
  for (size_t i = 0; i < typed.size() && room > 0; --room) {
    const size_t next = Utf8Next(typed, i, cp);
    if (cp >= 0x20 && cp != 0x7F) text.append(typed.substr(i, next - i));
    i = next;
  }
  field.SetText(std::move(text));
}

class Window {
 public:
  Window(Engine& engine, const DataFolder& files) : engine_(engine), files_(files) {}
  // Open may have failed halfway, hence the null checks. The painter draws through the renderer
  // and the renderer into the window, so they go in reverse order of creation.
  ~Window() {
    painter_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
  }

  bool Open(const WindowOptions& options) {
    window_ =
        SDL_CreateWindow("暗影征途", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                         options.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
      LogError(std::string("cannot open a window: ") + SDL_GetError());
      return false;
    }
    SDL_SetWindowMinimumSize(window_, kLogicalWidth / 4, kLogicalHeight / 4);
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
      LogError(std::string("cannot create a renderer: ") + SDL_GetError());
      return false;
    }
    // Letterboxed: taps and fingers arrive already converted to logical coordinates.
    SDL_RenderSetLogicalSize(renderer_, kLogicalWidth, kLogicalHeight);
    painter_ = std::make_unique<Painter>(renderer_, files_);
    UpdateScale();
    SDL_StopTextInput();  // desktop SDL starts with text input on; only a focused field wants it
    return true;
  }

  int Run(double quit_after) {
    const double start = Now();
    double last_frame = start - kFrameSeconds;
    while (running_) {
      const bool busy = engine_.WantsEveryFrame() || engine_.Dirty() ||
                        engine_.HasBackgroundWork() || engine_.SceneSwitchPending() || redraw_;
      if (!busy) {
        // Idle like a phone: sleep until input or the next timed routine. The event stays queued
        // for after the frame.
        double wait = std::clamp(engine_.NextWakeIn(), 0.0, kMaxIdleWait);
        if (quit_after > 0) wait = std::clamp(start + quit_after - Now(), 0.0, wait);
        SDL_WaitEventTimeout(nullptr, int(std::ceil(wait * 1000)));
      }
      if (const double early = kFrameSeconds - (Now() - last_frame); early > 0)
        SDL_Delay(Uint32(std::ceil(early * 1000)));
      const double now = Now();
      if (quit_after > 0 && now - start >= quit_after) break;
      // The game clock follows the time that passed, however long the sleep: a wait of 1.5 s
      // takes 1.5 s idle or busy. Only a stall (a debugger's pause, the app suspended) counts less.
      engine_.Frame(std::min(now - last_frame, kMaxStall));
      last_frame = now;
      // Input after the frame finds the clock at the time it came: the panel stack compares a
      // press with when the panel under it opened.
      SDL_Event event;
      while (running_ && SDL_PollEvent(&event)) Handle(event);
      SyncTextInput();
      if (engine_.Dirty() || redraw_) Present();
    }
    engine_.store().Commit();
    return 0;
  }

 private:
  void Present() {
    if (Node* scene = engine_.Scene()) {
      painter_->Draw(*scene);
    } else {
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      SDL_RenderClear(renderer_);
    }
    SDL_RenderPresent(renderer_);
    engine_.ClearDirty();
    redraw_ = false;
  }

  void UpdateScale() {
    int w = 0, h = 0;
    // With no usable output area the previous scale is kept, so the painter is not given a scale
    // of 0.
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return;
    // The smaller ratio matches the letterbox: 1.5 across and 1.25 down give 1.25.
    painter_->SetScale(std::min(float(w) / kLogicalWidth, float(h) / kLogicalHeight));
  }

  void SyncTextInput() {
    InputField* focused = engine_.Focused();
    if (focused == text_target_) return;
    text_target_ = focused;  // only compared, never dereferenced: the field may be gone
    if (focused) {
      SDL_StartTextInput();
    } else {
      SDL_StopTextInput();
    }
    redraw_ = true;  // the caret moves
  }

  void Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        running_ = false;
        break;
      case SDL_APP_WILLENTERBACKGROUND:
      case SDL_APP_DIDENTERBACKGROUND:
        engine_.store().Sync();
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_LOST:
            engine_.store().Sync();
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESIZED:
            UpdateScale();
            redraw_ = true;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_RESTORED:
            redraw_ = true;
            break;
        }
        break;
      case SDL_RENDER_DEVICE_RESET:
      case SDL_RENDER_TARGETS_RESET:
        painter_ = std::make_unique<Painter>(renderer_, files_);  // textures were lost
        UpdateScale();
        redraw_ = true;
        break;
      // Touches come as finger events; their synthesised mouse twins are skipped.
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
          engine_.PointerDown(float(e.button.x), float(e.button.y));
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID && (e.motion.state & SDL_BUTTON_LMASK))
          engine_.PointerMove(float(e.motion.x), float(e.motion.y));
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
          engine_.PointerUp(float(e.button.x), float(e.button.y));
        break;
      case SDL_FINGERDOWN:
        engine_.PointerDown(e.tfinger.x * kLogicalWidth, e.tfinger.y * kLogicalHeight);
        break;
      case SDL_FINGERMOTION:
        engine_.PointerMove(e.tfinger.x * kLogicalWidth, e.tfinger.y * kLogicalHeight);
        break;
      case SDL_FINGERUP:
        engine_.PointerUp(e.tfinger.x * kLogicalWidth, e.tfinger.y * kLogicalHeight);
        break;
      case SDL_TEXTINPUT:
        if (InputField* field = engine_.Focused()) AppendTyped(*field, e.text.text);
        break;
      case SDL_KEYDOWN:
        HandleKey(e.key.keysym);
        break;
    }
  }

  void HandleKey(const SDL_Keysym& key) {
    InputField* field = engine_.Focused();
    if (!field) {
      // The desktop's escape and a phone's back key close the topmost panel.
      if (key.sym == SDLK_ESCAPE || key.sym == SDLK_AC_BACK) engine_.Panels().Back();
      return;
    }
    switch (key.sym) {
      case SDLK_BACKSPACE: {
        std::string text = field->text();
        Utf8PopBack(text);
        field->SetText(std::move(text));
        break;
      }
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
      case SDLK_ESCAPE:
        engine_.Focus(nullptr);
        break;
      case SDLK_v:
        if (key.mod & KMOD_CTRL) {
          if (char* clip = SDL_GetClipboardText()) {
            AppendTyped(*field, clip);
            SDL_free(clip);
          }
        }
        break;
    }
  }

  Engine& engine_;
  const DataFolder& files_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<Painter> painter_;
  const InputField* text_target_ = nullptr;
  bool running_ = true;
  // Asks for a repaint that the engine's own dirty flag does not cover. It starts true so that the
  // first frame is shown.
  bool redraw_ = true;
};

}  // namespace

int RunWindow(Engine& engine, const DataFolder& files, const WindowOptions& options) {
  // SDL reads this hint when a texture is created, so it is set before there are any; "1" selects
  // linear filtering.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  // Without a GPU driver, GL is drawn in software with two pools of one thread per core; a 2D
  // frame needs far fewer. A value set by the user wins.
  setenv("LP_NUM_THREADS", std::to_string(BackgroundThreads()).c_str(), 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    LogError(std::string("cannot start video: ") + SDL_GetError());
    return 1;
  }
  int code = 1;
  {
    // The enclosing block destroys the window before SDL_QuitSubSystem shuts video down. A failed
    // Open leaves `code` at 1.
    Window window(engine, files);
    if (window.Open(options)) code = window.Run(options.quit_after_seconds);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  return code;
}

}  // namespace platform::sdl
