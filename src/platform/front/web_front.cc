// The JavaScript half is the page's (web/kly_page.js): Module.klyPage.present draws a frame,
// Module.klyPage.nextKey(ms, text) resolves with a key word or -1 after ms (never, for ms < 0);
// text is 1 while the program reads typed text.
#include "platform/front/web_front.h"

#include <emscripten.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/front/text_read.h"
#include "platform/front/web_keys.h"
#include "platform/front/web_storage.h"

namespace kly::platform {
namespace {

// The front end the page's exported calls reach: the live one.
WebFront* g_page_front = nullptr;

// A short wait of the polling key test: long enough to let the browser run.
constexpr int kPollMs = 10;

EM_JS(void, web_present_js, (const uint8_t* rgba, int width, int height), {
  const page = Module["klyPage"];
  if (page) page.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});

EM_ASYNC_JS(int, web_wait_key_js, (int timeout_ms, int reads_text), {
  const page = Module["klyPage"];
  if (!page) return -1;
  return await page.nextKey(timeout_ms, reads_text !== 0);
});

EM_JS(void, web_storage_error_js, (const char* text), {
  const page = Module["klyPage"];
  if (page) page.storageError(UTF8ToString(text));
});

}  // namespace

WebFront::WebFront(Pc& pc) : pc_(pc) { g_page_front = this; }

WebFront::~WebFront() {
  if (g_page_front == this) g_page_front = nullptr;
}

const SharpScale& WebFront::layout(int width, int height) {
  scale_ = sharp_scale(width, height);
  return scale_;
}

bool WebFront::pointer(int kind, int button, int x, int y) {
  const Rect& p = scale_.picture;
  if (p.w <= 0 || p.h <= 0) return false;
  if (kind == 2) {
    x = std::clamp(x, p.x, p.x + p.w - 1);
    y = std::clamp(y, p.y, p.y + p.h - 1);
  }
  const std::optional<ScreenPoint> at = screen_point(p, x, y);
  if (!at) return false;
  return pointer_at(kind, button, at->x, at->y);
}

bool WebFront::pointer_at(int kind, int button, int x, int y) {
  x = std::clamp(x, 0, kScreenWidth - 1);
  y = std::clamp(y, 0, kScreenHeight - 1);
  if (kind == 0) {
    pc_.mouse.move_to(x, y);
  } else if (button < 1 || button > 3) {
    return false;
  } else if (kind == 1) {
    pc_.mouse.press(button, x, y);
  } else {
    pc_.mouse.release(button, x, y);
  }
  return true;
}

void WebFront::present() {
  if (shown_ && pc_.ega.generation() == shown_generation_ && pc_.video.mode() == shown_mode_) {
    return;
  }
  shown_ = true;
  shown_generation_ = pc_.ega.generation();
  shown_mode_ = pc_.video.mode();
  const std::vector<uint8_t> rgba = pc_.ega.to_rgba();
  web_present_js(rgba.data(), kScreenWidth, kScreenHeight);
}

std::optional<uint16_t> WebFront::next_key(bool wait) {
  present();
  const std::string error = web_storage_flush_if_changed();
  if (!error.empty()) web_storage_error_js(error.c_str());
  const int word = web_wait_key_js(wait ? -1 : kPollMs, reads_text(pc_.video) ? 1 : 0);
  if (word < 0) return std::nullopt;
  return static_cast<uint16_t>(word);
}

}  // namespace kly::platform

// Calls the page makes while the program waits for a key (they never wait themselves).
extern "C" {

// The key word of a browser key event, 0 for keys the program does not know.
EMSCRIPTEN_KEEPALIVE int kly_web_key_word(const char* key, const char* code, unsigned modifiers) {
  return kly::platform::web_key_word(key, code, modifiers);
}

// The screen's 80 x 25 text grid in UTF-8, 25 lines each ended by a line feed; valid until the
// next call.
EMSCRIPTEN_KEEPALIVE const char* kly_web_screen_text() {
  static std::string text;
  text = kly::platform::g_page_front ? kly::platform::g_page_front->screen_text() : "";
  return text.c_str();
}

// The sharp scaling of the screen onto a canvas of width x height pixels, into out[6]: the whole
// factors x and y, then the picture's x, y, width and height.
EMSCRIPTEN_KEEPALIVE void kly_web_layout(int width, int height, int* out) {
  const kly::platform::SharpScale s = kly::platform::g_page_front
                                          ? kly::platform::g_page_front->layout(width, height)
                                          : kly::platform::sharp_scale(width, height);
  const int values[6] = {s.factor_x, s.factor_y, s.picture.x, s.picture.y, s.picture.w,
                         s.picture.h};
  std::copy(values, values + 6, out);
}

// A pointer event at canvas pixel (x, y); see WebFront::pointer. 1 when the mouse took it.
EMSCRIPTEN_KEEPALIVE int kly_web_pointer(int kind, int button, int x, int y) {
  return kly::platform::g_page_front && kly::platform::g_page_front->pointer(kind, button, x, y);
}

// A pointer event at screen pixel (x, y); see WebFront::pointer_at. 1 when the mouse took it.
EMSCRIPTEN_KEEPALIVE int kly_web_pointer_at(int kind, int button, int x, int y) {
  return kly::platform::g_page_front && kly::platform::g_page_front->pointer_at(kind, button, x, y);
}

}  // extern "C"
