// SDL2 window, renderer and events. Printable characters arrive as text input events (so the
// keyboard layout is the user's, and é or ß typed on it arrive as their code page 437 codes); the
// other keys the program knows come from key-down events.
// Alt-Enter toggles full screen (asked of the window manager where there is one); Left Alt with
// a letter gives the BIOS's Alt key words (Alt-I 0x1700), while Right Alt is left to the layout
// (AltGr) for typing characters. The picture is scaled sharply (platform/front/sharp_scale.h):
// the screen is enlarged by whole factors here, nearest neighbour, and the renderer's linear
// filter takes up the rest. The pointer and its buttons go to the PC's mouse.
#include "platform/front/sdl_front.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/front/sharp_scale.h"
#include "platform/pc/cp437.h"

namespace kly::platform {

namespace {
constexpr int kFrameWaitMs = 300;  // for the window manager to frame the first window
}  // namespace

struct SdlFront::Impl {
  Pc* pc = nullptr;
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
  SharpScale scale;           // of the last picture shown
  int max_factor = 16;        // the renderer's texture size limit, in screen sizes
  std::vector<uint32_t> big;  // the screen enlarged by the whole factors
  SDL_Rect windowed{0, 0, 0, 0};  // the window's place and size before full screen
  bool placed_by_hand = false;    // full screen was made by placing and sizing the window

  ~Impl() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }

  // The screen enlarged by the whole factors into the texture (made anew when they change).
  bool upload() {
    const int fx = scale.factor_x, fy = scale.factor_y;
    const int bw = kScreenWidth * fx, bh = kScreenHeight * fy;
    int tw = 0, th = 0;
    if (texture) SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
    if (!texture || tw != bw || th != bh) {
      if (texture) SDL_DestroyTexture(texture);
      texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                  bw, bh);
      if (!texture) return false;
      SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    }
    const std::vector<uint8_t> rgba = pc->ega.to_rgba();
    big.resize(static_cast<size_t>(bw) * bh);
    for (int y = 0; y < kScreenHeight; ++y) {
      uint32_t* row = &big[static_cast<size_t>(y) * fy * bw];
      for (int x = 0; x < kScreenWidth; ++x) {
        uint32_t px;
        std::memcpy(&px, &rgba[(static_cast<size_t>(y) * kScreenWidth + x) * 4], 4);
        std::fill_n(row + x * fx, fx, px);
      }
      for (int k = 1; k < fy; ++k) std::copy_n(row, bw, row + static_cast<size_t>(k) * bw);
    }
    SDL_UpdateTexture(texture, nullptr, big.data(), bw * 4);
    return true;
  }

  void render() {
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    const SharpScale now = sharp_scale(ow, oh, max_factor);
    const bool resized = now.picture.w != scale.picture.w || now.picture.h != scale.picture.h ||
                         now.picture.x != scale.picture.x || now.picture.y != scale.picture.y;
    if (!dirty && !resized && pc->ega.generation() == shown_generation &&
        pc->video.mode() == shown_mode) {
      return;
    }
    shown_generation = pc->ega.generation();
    shown_mode = pc->video.mode();
    dirty = false;
    scale = now;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (scale.picture.w > 0 && upload()) {
      const SDL_Rect dst{scale.picture.x, scale.picture.y, scale.picture.w, scale.picture.h};
      SDL_RenderCopy(renderer, texture, nullptr, &dst);
    }
    SDL_RenderPresent(renderer);
  }

  // The screen pixel under a window point (window coordinates, which differ from the renderer's
  // pixels on a high-density display); clamped onto the picture when clamp is set.
  std::optional<ScreenPoint> pointer_pixel(int wx, int wy, bool clamp) const {
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    int x = static_cast<int>(static_cast<long>(wx) * ow / std::max(ww, 1));
    int y = static_cast<int>(static_cast<long>(wy) * oh / std::max(wh, 1));
    const Rect& p = scale.picture;
    if (clamp && p.w > 0) {
      x = std::clamp(x, p.x, p.x + p.w - 1);
      y = std::clamp(y, p.y, p.y + p.h - 1);
    }
    return screen_point(p, x, y);
  }

  static int mouse_button(Uint8 sdl_button) {
    switch (sdl_button) {
      case SDL_BUTTON_LEFT: return 1;
      case SDL_BUTTON_RIGHT: return 2;
      case SDL_BUTTON_MIDDLE: return 3;
      default: return 0;
    }
  }

  // Whether a window manager has framed the window (SDL tells a frame only when one has).
  bool framed() const {
    int top = 0, left = 0, bottom = 0, right = 0;
    return SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0 &&
           top + left + bottom + right > 0;
  }

  // Full screen under a window manager is asked of it (SDL's full screen on the desktop's own
  // mode): it takes the frame away, covers the display above its panels, and gives the window
  // back its frame, place and size. Without one (no frame), or where SDL cannot ask, the window
  // is placed and sized by hand over the display's bounds and put back where it was: with no
  // frame there is nothing for the place to drift by.
  void toggle_fullscreen() {
    if (!fullscreen) {
      SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
      SDL_GetWindowSize(window, &windowed.w, &windowed.h);
      placed_by_hand =
          !framed() || SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
      if (placed_by_hand) {
        SDL_Rect bounds;
        const int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
        if (SDL_GetDisplayBounds(display, &bounds) != 0) return;
        SDL_SetWindowBordered(window, SDL_FALSE);
        SDL_SetWindowPosition(window, bounds.x, bounds.y);
        SDL_SetWindowSize(window, bounds.w, bounds.h);
        SDL_RaiseWindow(window);
      }
      fullscreen = true;
    } else {
      if (placed_by_hand) {
        SDL_SetWindowBordered(window, SDL_TRUE);
        SDL_SetWindowSize(window, windowed.w, windowed.h);
        SDL_SetWindowPosition(window, windowed.x, windowed.y);
      } else {
        SDL_SetWindowFullscreen(window, 0);
      }
      fullscreen = false;
    }
    dirty = true;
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
          if (!ev.key.repeat) toggle_fullscreen();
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
      case SDL_MOUSEMOTION:
        if (auto p = pointer_pixel(ev.motion.x, ev.motion.y, false)) pc->mouse.move_to(p->x, p->y);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const int button = mouse_button(ev.button.button);
        const bool down = ev.type == SDL_MOUSEBUTTONDOWN;
        // A press counts on the picture only; a release anywhere ends what a press began.
        const auto p = pointer_pixel(ev.button.x, ev.button.y, !down);
        if (button == 0 || !p) break;
        if (down) {
          pc->mouse.press(button, p->x, p->y);
        } else {
          pc->mouse.release(button, p->x, p->y);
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

std::unique_ptr<SdlFront> SdlFront::open(Pc& pc, std::string* error) {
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
  // The window: the largest 4:3 size that fits the desktop's usable area with its frame, in the
  // middle of that area. The frame is known once the window manager has framed the window, a
  // moment after it is shown; without a window manager it never comes, and the wait is short.
  SDL_Rect usable{0, 0, 1280, 960};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
    usable = SDL_Rect{0, 0, 1280, 960};
  }
  const Rect area{usable.x, usable.y, usable.w, usable.h};
  Rect place = first_window_place(area, FrameBorders{});
  impl->window = SDL_CreateWindow("KLY", place.x, place.y, place.w, place.h, SDL_WINDOW_RESIZABLE);
  if (impl->window) impl->renderer = SDL_CreateRenderer(impl->window, -1, 0);
  if (impl->renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(impl->renderer, &info) == 0 && info.max_texture_width > 0 &&
        info.max_texture_height > 0) {
      impl->max_factor = std::max(1, std::min(info.max_texture_width / kScreenWidth,
                                              info.max_texture_height / kScreenHeight));
    }
    impl->texture = SDL_CreateTexture(impl->renderer, SDL_PIXELFORMAT_RGBA32,
                                      SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
  }
  if (!impl->texture) {
    *error = std::string("cannot open a window (") + SDL_GetError() +
             "); use kly-play to run without a window";
    return nullptr;
  }
  // After the renderer, which may make the window anew.
  FrameBorders frame;
  for (int waited = 0; waited < kFrameWaitMs; waited += 10) {
    SDL_PumpEvents();
    if (SDL_GetWindowBordersSize(impl->window, &frame.top, &frame.left, &frame.bottom,
                                 &frame.right) == 0 &&
        frame.top + frame.left + frame.bottom + frame.right > 0) {
      break;
    }
    frame = FrameBorders{};
    SDL_Delay(10);
  }
  if (frame.top + frame.left + frame.bottom + frame.right > 0) {
    place = first_window_place(area, frame);
    SDL_SetWindowSize(impl->window, place.w, place.h);
    SDL_SetWindowPosition(impl->window, place.x, place.y);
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
