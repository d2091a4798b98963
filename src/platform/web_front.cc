// The JavaScript half is the page's (web/kly_page.js): Module.klyPage.present draws a frame,
// Module.klyPage.nextKey(ms) resolves with a key word or -1 after ms (never, for ms < 0).
#include "platform/web_front.h"

#include <emscripten.h>

#include <string>
#include <vector>

#include "platform/web_keys.h"
#include "platform/web_storage.h"

namespace kly::platform {
namespace {

// The PC the page's exported calls look at: the one of the live front end.
const Pc* g_page_pc = nullptr;

// A short wait of the polling key test: long enough to let the browser run.
constexpr int kPollMs = 10;

EM_JS(void, web_present_js, (const uint8_t* rgba, int width, int height), {
  const page = Module["klyPage"];
  if (page) page.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});

EM_ASYNC_JS(int, web_wait_key_js, (int timeout_ms), {
  const page = Module["klyPage"];
  if (!page) return -1;
  return await page.nextKey(timeout_ms);
});

EM_JS(void, web_storage_error_js, (const char* text), {
  const page = Module["klyPage"];
  if (page) page.storageError(UTF8ToString(text));
});

}  // namespace

WebFront::WebFront(const Pc& pc) : pc_(pc) { g_page_pc = &pc_; }

WebFront::~WebFront() {
  if (g_page_pc == &pc_) g_page_pc = nullptr;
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
  const int word = web_wait_key_js(wait ? -1 : kPollMs);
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
  text = kly::platform::g_page_pc ? kly::platform::g_page_pc->video.text_screen_utf8() : "";
  return text.c_str();
}

}  // extern "C"
