// SDL2 window, renderer and events. Printable characters arrive as text input events (so the
// keyboard layout is the user's, and é or ß typed on it arrive as their code page 437 codes); the
// other keys the program knows come from key-down events.
// Alt-Enter toggles full screen; Left Alt with a letter gives the BIOS's Alt key words (Alt-I
// 0x1700), while Right Alt is left to the layout (AltGr) for typing characters.
#include "platform/sdl_front.h"

#include <SDL.h>

#include <deque>
#include <vector>

#include "platform/cp437.h"

namespace kly::platform {

struct SdlFront::Impl {
  const Pc* pc = nullptr;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  std::deque<uint16_t> keys;
  bool closed = false;
  bool fullscreen = false;
  bool drop_text = false;  // the text event after an Alt-letter or Ctrl key is not typed text
  bool dirty = true;
  uint64_t shown_generation = 0;
  uint8_t shown_mode = 0;

  ~Impl() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }

  void render() {
    if (!dirty && pc->ega.generation() == shown_generation && pc->video.mode() == shown_mode) {
      return;
    }
    shown_generation = pc->ega.generation();
    shown_mode = pc->video.mode();
    dirty = false;
    const std::vector<uint8_t> rgba = pc->ega.to_rgba();
    SDL_UpdateTexture(texture, nullptr, rgba.data(), kScreenWidth * 4);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
  }

  static uint16_t key_word(const SDL_Keysym& k) {
    if (k.mod & KMOD_LALT) {  // Alt-letter: the letter key's scan code and no character
      if (k.sym >= SDLK_a && k.sym <= SDLK_z) {
        return static_cast<uint16_t>(key_word_for_char(static_cast<char>(k.sym)) & 0xFF00);
      }
      return 0;
    }
    const bool numlock = (k.mod & KMOD_NUM) != 0;
    switch (k.sym) {
      case SDLK_ESCAPE:
        return key::kEsc;
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
        return key::kEnter;
      case SDLK_BACKSPACE:
        return key::kBackspace;
      case SDLK_TAB:
        return key::kTab;
      case SDLK_HOME:
        return key::kHome;
      case SDLK_END:
        return key::kEnd;
      case SDLK_PAGEUP:
        return key::kPgUp;
      case SDLK_PAGEDOWN:
        return key::kPgDn;
      case SDLK_INSERT:
        return key::kIns;
      case SDLK_DELETE:
        return key::kDel;
      case SDLK_UP:
        return key::kUp;
      case SDLK_DOWN:
        return key::kDown;
      case SDLK_LEFT:
        return key::kLeft;
      case SDLK_RIGHT:
        return key::kRight;
      default:
        break;
    }
    if (k.sym >= SDLK_F1 && k.sym <= SDLK_F10) {
      return static_cast<uint16_t>((0x3B + (k.sym - SDLK_F1)) << 8);
    }
    if (!numlock) {  // the keypad's second meanings
      switch (k.sym) {
        case SDLK_KP_7:
          return key::kHome;
        case SDLK_KP_8:
          return key::kUp;
        case SDLK_KP_9:
          return key::kPgUp;
        case SDLK_KP_4:
          return key::kLeft;
        case SDLK_KP_6:
          return key::kRight;
        case SDLK_KP_1:
          return key::kEnd;
        case SDLK_KP_2:
          return key::kDown;
        case SDLK_KP_3:
          return key::kPgDn;
        case SDLK_KP_0:
          return key::kIns;
        case SDLK_KP_PERIOD:
          return key::kDel;
        default:
          break;
      }
    }
    return 0;
  }

  // Typed UTF-8 text: each character code page 437 holds becomes its key word (ASCII with the
  // US scan code, a character from 128 up with scan code 0, as the BIOS gives an Alt-numpad
  // character); the others are dropped.
  void typed_text(const char* text) {
    const std::string_view s(text);
    for (size_t i = 0; i < s.size();) {
      if (const uint8_t code = cp437_text_code(next_utf8(s, i))) {
        keys.push_back(key_word_for_char(static_cast<char>(code)));
      }
    }
  }

  void handle(const SDL_Event& ev) {
    switch (ev.type) {
      case SDL_QUIT:
        closed = true;
        break;
      case SDL_WINDOWEVENT:
        dirty = true;
        break;
      case SDL_KEYDOWN: {
        drop_text = false;
        const SDL_Keysym& k = ev.key.keysym;
        if ((k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) && (k.mod & KMOD_ALT)) {
          if (!ev.key.repeat) {
            fullscreen = !fullscreen;
            SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
            dirty = true;
          }
          drop_text = true;
          break;
        }
        const uint16_t w = key_word(k);
        if (w) keys.push_back(w);
        // The text that follows an Alt-letter or a Ctrl combination is not typed text; AltGr
        // (Right Alt, with or without Ctrl) still types the characters of other layouts.
        const bool altgr = (k.mod & KMOD_RALT) != 0;
        if ((k.mod & KMOD_LALT) || ((k.mod & KMOD_CTRL) && !altgr) || (k.mod & KMOD_GUI)) {
          drop_text = true;
        }
        break;
      }
      case SDL_TEXTINPUT: {
        if (drop_text) {
          drop_text = false;
          break;
        }
        typed_text(ev.text.text);
        break;
      }
      default:
        break;
    }
  }

  void pump(int timeout_ms) {
    SDL_Event ev;
    if (SDL_WaitEventTimeout(&ev, timeout_ms)) {
      handle(ev);
      while (SDL_PollEvent(&ev)) handle(ev);
    }
  }
};

std::unique_ptr<SdlFront> SdlFront::open(const Pc& pc, std::string* error) {
  // Without a desktop to show a window on, only a console's own display is worth trying; SDL's
  // stand-in drivers (offscreen, dummy) show nothing and count only when asked for by name.
  const char* requested = SDL_getenv("SDL_VIDEODRIVER");
  const bool named_driver = requested && *requested;
  if (!named_driver && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "KMSDRM");
  }
  const char* kNoDisplay = "no display to open a window on (";
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    *error = std::string(kNoDisplay) + SDL_GetError() + "); use kly-play to run without a window";
    SDL_Quit();
    return nullptr;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!named_driver && driver &&
      (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) {
    *error = std::string(kNoDisplay) + "only SDL's " + driver +
             " driver); use kly-play to run without a window";
    SDL_Quit();
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->pc = &pc;
  // The 640 x 350 screen fills a 4:3 picture; start at twice 640 x 480, or smaller to fit.
  int width = 1280, height = 960;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    while (width > 640 && (width > usable.w * 9 / 10 || height > usable.h * 9 / 10)) {
      width -= 160;
      height -= 120;
    }
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  impl->window = SDL_CreateWindow("KLY", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                  height, SDL_WINDOW_RESIZABLE);
  if (impl->window) impl->renderer = SDL_CreateRenderer(impl->window, -1, 0);
  if (impl->renderer) {
    SDL_RenderSetLogicalSize(impl->renderer, 640, 480);
    impl->texture = SDL_CreateTexture(impl->renderer, SDL_PIXELFORMAT_RGBA32,
                                      SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
  }
  if (!impl->texture) {
    *error = std::string("cannot open a window (") + SDL_GetError() +
             "); use kly-play to run without a window";
    return nullptr;
  }
  SDL_SetWindowMinimumSize(impl->window, 320, 240);
  SDL_StartTextInput();
  impl->render();
  return std::unique_ptr<SdlFront>(new SdlFront(std::move(impl)));
}

SdlFront::SdlFront(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SdlFront::~SdlFront() = default;

bool SdlFront::closed() const { return impl_->closed; }

std::optional<uint16_t> SdlFront::next_key(bool wait) {
  Impl& s = *impl_;
  do {
    if (!s.keys.empty()) {
      const uint16_t k = s.keys.front();
      s.keys.pop_front();
      return k;
    }
    if (s.closed) return std::nullopt;
    s.render();
    s.pump(wait ? 50 : 10);
  } while (wait || !s.keys.empty());
  return std::nullopt;
}

}  // namespace kly::platform
