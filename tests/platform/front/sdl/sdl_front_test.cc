// The window front end's keyboard, on SDL's dummy video driver (no display needed): key-down and
// text events become BIOS key words (typed characters of code page 437 their 437 codes),
// Alt-Enter is no key, and closing the window closes the source.
#include "platform/front/sdl_front.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kly::platform {
namespace {

class SdlFrontTest : public ::testing::Test {
 protected:
  // The dummy driver has to be chosen before the front is opened, so that the tests run without a
  // display.
  void SetUp() override {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    front = SdlFront::open(pc, &error);
    ASSERT_NE(front, nullptr) << error;
  }

  static void key_down(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    SDL_Event ev;
    std::memset(&ev, 0, sizeof ev);
    ev.type = SDL_KEYDOWN;
    ev.key.state = SDL_PRESSED;
    ev.key.keysym.sym = sym;
    ev.key.keysym.mod = mod;
    SDL_PushEvent(&ev);
  }
  static void text(const char* s) {
    SDL_Event ev;
    std::memset(&ev, 0, sizeof ev);
    ev.type = SDL_TEXTINPUT;
    // Copying at most one byte less than the buffer leaves the last byte as the zero written by
    // memset, which keeps the text terminated.
    std::strncpy(ev.text.text, s, sizeof ev.text.text - 1);
    SDL_PushEvent(&ev);
  }
  // Every key word the queued events give.
  std::vector<uint16_t> keys() {
    // Polls with next_key(false) until nothing is returned. Only events already queued are read,
    // and the call never blocks.
    std::vector<uint16_t> out;
    while (auto k = front->next_key(false)) out.push_back(*k);
    return out;
  }

  Pc pc;
  std::unique_ptr<SdlFront> front;
};

TEST_F(SdlFrontTest, KeysTheScreensUseArriveAsBiosWords) {
  struct Case {
    const char* name;
    SDL_Keycode sym;
    Uint16 mod;
    uint16_t word;
  };
  const Case cases[] = {
      {"Esc", SDLK_ESCAPE, KMOD_NONE, key::kEsc},
      {"Enter", SDLK_RETURN, KMOD_NONE, key::kEnter},
      {"keypad Enter", SDLK_KP_ENTER, KMOD_NONE, key::kEnter},
      {"Backspace", SDLK_BACKSPACE, KMOD_NONE, key::kBackspace},
      {"Home", SDLK_HOME, KMOD_NONE, key::kHome},
      {"End", SDLK_END, KMOD_NONE, key::kEnd},
      {"PgUp", SDLK_PAGEUP, KMOD_NONE, key::kPgUp},
      {"PgDn", SDLK_PAGEDOWN, KMOD_NONE, key::kPgDn},
      {"Ins", SDLK_INSERT, KMOD_NONE, key::kIns},
      {"Del", SDLK_DELETE, KMOD_NONE, key::kDel},
      {"F1", SDLK_F1, KMOD_NONE, key::kF1},
      {"F8", SDLK_F8, KMOD_NONE, key::kF8},
      {"F9", SDLK_F9, KMOD_NONE, key::kF9},
      {"F10", SDLK_F10, KMOD_NONE, key::kF10},
      {"Up", SDLK_UP, KMOD_NONE, key::kUp},
      {"Down", SDLK_DOWN, KMOD_NONE, key::kDown},
      {"Left", SDLK_LEFT, KMOD_NONE, key::kLeft},
      {"Right", SDLK_RIGHT, KMOD_NONE, key::kRight},
      {"Alt-I", SDLK_i, KMOD_LALT, key::kAltI},
      {"Alt-D", SDLK_d, KMOD_LALT, key::kAltD},
      {"Alt-K", SDLK_k, KMOD_LALT, key::kAltK},
      {"keypad 8 without Num Lock", SDLK_KP_8, KMOD_NONE, key::kUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    key_down(c.sym, c.mod);
    // Each key-down gives exactly one word, and the list is emptied before the next case.
    EXPECT_EQ(keys(), std::vector<uint16_t>{c.word});
  }
}

TEST_F(SdlFrontTest, TypedTextCarriesUsScanCodes) {
  key_down(SDLK_c);
  text("c");
  key_down(SDLK_c, KMOD_LSHIFT);
  text("C");
  key_down(SDLK_SPACE);
  text(" ");
  text("e4");
  // A key-down followed by its text event gives one word, not two. The text "e4", sent without
  // key-downs, still gives one word per character, with a scan code in the high byte and the
  // character in the low byte.
  EXPECT_EQ(keys(), (std::vector<uint16_t>{0x2E63, 0x2E43, key::kSpace, 0x1265, 0x0534}));
}

TEST_F(SdlFrontTest, TypedCharactersOfCodePage437ArriveAsTheirCodes) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<uint16_t> words;
  };
  // In the expected words, characters beyond ASCII have a zero high byte, and ASCII letters keep
  // their scan codes. Anything that yields no 437 character gives no word. In the last case, the
  // invalid byte is dropped while its neighbours arrive.
  const Case cases[] = {
      {"e acute on a French layout", "\xc3\xa9", {0x0082}},
      {"a word with accents", "R\xc3\xa9ti", {0x1352, 0x0082, 0x1474, 0x1769}},
      {"sharp s and u umlaut", "\xc3\x9f\xc3\xbc", {0x00E1, 0x0081}},
      {"capital N tilde", "\xc3\x91", {0x00A5}},
      {"pound and degree signs", "\xc2\xa3\xc2\xb0", {0x009C, 0x00F8}},
      {"a character 437 lacks is dropped", "\xe2\x82\xac", {}},
      {"a picture of a control code is no key", "\xe2\x99\xa5\xe2\x86\x91", {}},
      {"bytes that are not UTF-8 are dropped", "a\xe9" "b", {0x1E61, 0x3062}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    text(c.text);
    EXPECT_EQ(keys(), c.words);
  }
}

TEST_F(SdlFrontTest, AltCombinationsTypeNoText) {
  key_down(SDLK_i, KMOD_LALT);
  text("i");                         // what some systems send after Alt-I
  key_down(SDLK_RETURN, KMOD_LALT);  // window and full screen, no key
  key_down(SDLK_RETURN, KMOD_LALT);
  key_down(SDLK_q, KMOD_RALT);  // AltGr types the layout's character
  text("@");
  // The text after Alt-I is dropped, and both Alt-Enters give nothing. Right Alt gives no Alt
  // word; only its typed "@" arrives.
  EXPECT_EQ(keys(), (std::vector<uint16_t>{key::kAltI, 0x0340}));
}

TEST_F(SdlFrontTest, ClosingTheWindowClosesTheSource) {
  key_down(SDLK_F8);
  SDL_Event quit;
  std::memset(&quit, 0, sizeof quit);
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_FALSE(front->closed());
  // A key queued before the quit event is still delivered. The source closes only once the quit
  // event is read.
  EXPECT_EQ(front->next_key(true), key::kF8);
  EXPECT_EQ(front->next_key(true), std::nullopt);
  EXPECT_TRUE(front->closed());
  pc.keyboard.set_source(front.get());
  // A keyboard whose source is closed answers a wait with Esc.
  EXPECT_EQ(pc.keyboard.wait_key(), key::kEsc);
}

}  // namespace
}  // namespace kly::platform

namespace kly::platform {
namespace {

TEST(SdlFrontNoDisplay, OpeningFailsWithOneLineThatNamesKlyPlay) {
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("SDL_VIDEODRIVER");
  Pc pc;
  std::string error;
  std::unique_ptr<SdlFront> front = SdlFront::open(pc, &error);
  // If a window opens anyway, the test fails only when the driver is one that shows nothing; on a
  // machine with a real console display, it is skipped instead.
  if (front) {
    const std::string driver = SDL_GetCurrentVideoDriver();
    ASSERT_NE(driver, "offscreen") << "a window nobody can see";
    ASSERT_NE(driver, "dummy") << "a window nobody can see";
    GTEST_SKIP() << "this machine has a console display (" << driver << ")";
  }
  // The failure must be one line that says there is no display and names kly-play.
  EXPECT_NE(error.find("no display"), std::string::npos) << error;
  EXPECT_NE(error.find("kly-play"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

}  // namespace
}  // namespace kly::platform
