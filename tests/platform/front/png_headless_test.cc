// Screenshots: the PNG writer read back with libpng, and the scripted front end taking shots at
// the moment the program asks for the key that follows them, then closing when the keys run out.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/front/headless_front.h"
#include "platform/host/png_writer.h"

namespace kly::platform {
namespace {

namespace fs = std::filesystem;

// The file's pixels as RGBA, with its size; empty when libpng cannot read it.
std::vector<uint8_t> read_png_rgba(const std::string& path, int* width, int* height) {
  // The image struct has to be zeroed and given its version before libpng's simplified API will
  // begin a read.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGBA;
  // The buffer is sized only after the format is set to RGBA, so that PNG_IMAGE_SIZE gives four
  // bytes per pixel.
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  // On failure the out-parameters are left untouched; callers start them at zero.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return pixels;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ShotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so each test gets a fresh folder, and TearDown removes it
    // with everything the test wrote.
    char tmpl[] = "/tmp/kly_shot_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string dir;
};

TEST_F(ShotTest, PngReadsBackPixelForPixel) {
  const int w = 7, h = 3;
  std::vector<uint8_t> rgba(w * h * 4);
  // The pattern steps by 37, so neighbouring bytes differ and any swapped channel or row shows up
  // in the comparison.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 37 + 11);
  // write_png returns an empty string on success and an error text otherwise.
  ASSERT_EQ(write_png(dir + "/p.png", rgba.data(), w, h), "");
  int rw = 0, rh = 0;
  EXPECT_EQ(read_png_rgba(dir + "/p.png", &rw, &rh), rgba);
  EXPECT_EQ(rw, w);
  EXPECT_EQ(rh, h);
}

TEST_F(ShotTest, PngWriteFailureIsReported) {
  uint8_t px[4] = {1, 2, 3, 4};
  const std::string err = write_png(dir + "/no/such/dir/p.png", px, 1, 1);
  EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
  // A null pixel buffer is refused with an error text as well.
  EXPECT_NE(write_png(dir + "/p.png", nullptr, 1, 1), "");
}

// Two corners are coloured on a 640 by 350 graphics screen. The first and last pixels of the file
// must carry the standard EGA RGB values for colours 14 and 1, each with alpha 255.
TEST_F(ShotTest, ScreenPngHasTheEgaColoursOfTheScreen) {
  Pc pc;
  pc.video.set_mode(kModeGraphics);
  pc.ega.set_pixel(0, 0, 14);
  pc.ega.set_pixel(639, 349, 1);
  ASSERT_EQ(save_screen_png(pc, dir + "/s.png"), "");
  int w = 0, h = 0;
  const std::vector<uint8_t> px = read_png_rgba(dir + "/s.png", &w, &h);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 350);
  EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 4),
            (std::vector<uint8_t>{255, 255, 85, 255}));
  EXPECT_EQ(std::vector<uint8_t>(px.end() - 4, px.end()), (std::vector<uint8_t>{0, 0, 170, 255}));
  // The red byte of the second pixel is zero because that pixel was never set.
  EXPECT_EQ(px[4], 0);
}

TEST_F(ShotTest, ShotsAreTakenWhenTheFollowingKeyIsAskedFor) {
  Pc pc;
  pc.video.set_mode(kModeGraphics);
  std::vector<ScriptStep> script;
  std::string error;
  // A shot step is not taken when it is parsed. It is taken when the program next asks for a key,
  // and the shot's file name comes from the step.
  ASSERT_TRUE(parse_key_script("shot:first \"x\" shot:second Esc", &script, &error));
  HeadlessFront front(pc, script, dir);
  pc.keyboard.set_source(&front);

  pc.video.set_cursor(17, 51);
  for (char c : std::string("Hello \x18\xb1")) pc.video.teletype(static_cast<uint8_t>(c), 14);
  EXPECT_FALSE(fs::exists(dir + "/first.txt"));
  // Waiting for the key that follows "shot:first" writes first.png and first.txt. The screen
  // captured is the one showing the teletyped text.
  EXPECT_EQ(pc.keyboard.wait_key(), 0x2D78);  // 'x'
  EXPECT_TRUE(fs::exists(dir + "/first.png"));
  const std::string first = slurp(dir + "/first.txt");
  EXPECT_FALSE(fs::exists(dir + "/second.txt"));

  pc.video.set_cursor(0, 0);
  pc.video.teletype('x', 7);
  // Only polling happens here, not waiting, and the second shot is still taken before Esc is
  // handed over.
  EXPECT_TRUE(pc.keyboard.key_ready());  // polling takes the shot too
  EXPECT_TRUE(fs::exists(dir + "/second.txt"));
  EXPECT_EQ(pc.keyboard.wait_key(), key::kEsc);
  EXPECT_FALSE(front.closed());
  // After the script's last key, the source closes and answers each further request with Esc.
  EXPECT_EQ(pc.keyboard.wait_key(), key::kEsc);  // the script is used up: closed, Esc
  EXPECT_TRUE(front.closed());
  EXPECT_TRUE(front.errors().empty());

  // 25 lines of exactly 80 characters; the banner text at column 51 of row 17.
  std::istringstream lines(first);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(count);
    size_t chars = 0;
    // Characters are counted rather than bytes: UTF-8 continuation bytes, which have the form
    // 10xxxxxx, are skipped.
    for (unsigned char c : line) chars += (c & 0xC0) != 0x80;
    EXPECT_EQ(chars, 80u);
    if (count == 17) {
      // Everything before column 51 is single-byte spaces, so byte 51 is also character 51. That
      // covers 6 bytes for "Hello " and 3 bytes for each of the two translated 437 codes.
      EXPECT_EQ(line.substr(51, 6 + 3 + 3), "Hello \u2191\u2592");
    } else if (count == 0) {
      EXPECT_EQ(line, std::string(80, ' '));
    }
    ++count;
  }
  EXPECT_EQ(count, 25);
  EXPECT_EQ(slurp(dir + "/second.txt").substr(0, 2), "x ");
}

TEST_F(ShotTest, ShotsThatTheProgramNeverReachedShowTheFinalScreen) {
  Pc pc;
  pc.video.set_mode(kModeGraphics);
  std::vector<ScriptStep> script;
  std::string error;
  ASSERT_TRUE(parse_key_script("Esc shot:after Enter shot:unread", &script, &error));
  HeadlessFront front(pc, script, dir);
  // Esc is handed over, and the shots that follow it are left pending because no further key is
  // requested.
  EXPECT_EQ(front.next_key(true), key::kEsc);
  // The program ends here without asking for another key.
  pc.video.set_mode(kModeText);
  pc.video.teletype('z', 7);
  EXPECT_FALSE(fs::exists(dir + "/after.txt"));
  // finish takes every shot still pending from the screen as it is now, which is text mode with
  // "z" in the corner, and then closes the source.
  front.finish();
  for (const char* name : {"after", "unread"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::exists(dir + "/" + name + ".png"));
    EXPECT_EQ(slurp(dir + "/" + name + ".txt").substr(0, 2), "z ");
  }
  EXPECT_TRUE(front.closed());
  EXPECT_TRUE(front.errors().empty());
}

TEST_F(ShotTest, APauseHoldsKeysBackFromBusyWorkButNotFromTheScreens) {
  Pc pc;
  std::vector<ScriptStep> script;
  std::string error;
  ASSERT_TRUE(parse_key_script("Alt-E pause shot:later Esc", &script, &error));
  HeadlessFront front(pc, script, dir);
  pc.keyboard.set_source(&front);
  EXPECT_EQ(pc.keyboard.wait_key(), key::kAltE);
  // While busy work polls, the pause holds back the rest of the script. The pending shot is not
  // taken by those polls either.
  EXPECT_FALSE(pc.keyboard.key_ready_while_busy());
  EXPECT_FALSE(pc.keyboard.key_ready_while_busy());
  EXPECT_FALSE(fs::exists(dir + "/later.txt")) << "the shot waits for a screen";
  EXPECT_FALSE(front.closed());
  // The first ordinary poll ends the pause, takes the shot, and then offers Esc.
  EXPECT_TRUE(pc.keyboard.key_ready());
  EXPECT_TRUE(fs::exists(dir + "/later.txt"));
  EXPECT_EQ(pc.keyboard.wait_key(), key::kEsc);
}

TEST_F(ShotTest, ShotThatCannotBeWrittenIsRecorded) {
  Pc pc;
  std::vector<ScriptStep> script;
  std::string error;
  ASSERT_TRUE(parse_key_script("shot:missing/dir/s Esc", &script, &error));
  HeadlessFront front(pc, script, dir);
  EXPECT_EQ(front.next_key(true), key::kEsc);
  // The failed shot gives two errors here, even though the following Esc still arrives.
  EXPECT_EQ(front.errors().size(), 2u);
}

TEST_F(ShotTest, TheLastScreenSeenIsTheOneBeforeTheProgramEnded) {
  Pc pc;
  pc.video.set_mode(kModeGraphics);
  std::vector<ScriptStep> script;
  std::string error;
  ASSERT_TRUE(parse_key_script("Enter", &script, &error));
  HeadlessFront front(pc, script, dir);
  pc.video.teletype('a', 7);
  EXPECT_EQ(front.next_key(true), key::kEnter);
  pc.video.teletype('b', 7);
  // Once the script is exhausted, next_key returns nothing. The screen at that point becomes the
  // last one seen, and the later change to text mode does not replace it.
  EXPECT_EQ(front.next_key(true), std::nullopt);  // the script ran out: "ab" was on the screen
  pc.video.set_mode(kModeText);                   // the program ends and leaves graphics mode
  pc.video.teletype('z', 7);
  EXPECT_EQ(front.next_key(true), std::nullopt);
  front.finish();
  EXPECT_EQ(front.last_seen().text.substr(0, 3), "ab ");
  ASSERT_EQ(save_copy_text(front.last_seen(), dir + "/seen.txt"), "");
  EXPECT_EQ(slurp(dir + "/seen.txt").substr(0, 3), "ab ");
  ASSERT_EQ(save_copy_png(front.last_seen(), dir + "/seen.png"), "");
}

TEST_F(ShotTest, ClicksGoToTheMouseAndEndAPoll) {
  Pc pc;
  std::vector<ScriptStep> script;
  std::string error;
  ASSERT_TRUE(parse_key_script("click:3,4 drag:e2-e4 Esc", &script, &error));
  HeadlessFront front(pc, script, dir);
  // The locator maps square names to screen points. Here file e gives x 100, rank 2 gives y 200,
  // and any other rank gives y 300, so a drag from e2 to e4 presses at (100, 200) and releases at
  // (100, 300).
  front.set_square_locator([](const Pc&, const std::string& name) -> std::optional<ScreenPoint> {
    return ScreenPoint{name[0] == 'e' ? 100 : 0, name[1] == '2' ? 200 : 300};
  });
  // A click queues a press and a release. A poll returns as soon as it has delivered them, without
  // consuming Esc.
  EXPECT_EQ(front.next_key(false), std::nullopt);  // a poll sees the click and returns
  EXPECT_FALSE(front.closed());
  const auto press = pc.mouse.take_event();
  const auto release = pc.mouse.take_event();
  ASSERT_TRUE(press && release);
  EXPECT_EQ(press->kind, MouseEvent::Kind::kPress);
  EXPECT_EQ(release->kind, MouseEvent::Kind::kRelease);
  // A click on cell (3, 4) lands in the middle of an 8 by 14 character cell: x is 3·8+4 = 28 and y
  // is 4·14+7 = 63. col and row divide these back to 3 and 4.
  EXPECT_EQ(press->x, 3 * 8 + 4);
  EXPECT_EQ(press->y, 4 * 14 + 7);
  EXPECT_EQ(press->col(), 3);
  EXPECT_EQ(press->row(), 4);
  EXPECT_EQ(pc.mouse.buttons(), 0);
  // Waiting for a key goes past the drag; its events stay for whoever takes them.
  EXPECT_EQ(front.next_key(true), key::kEsc);
  const auto down = pc.mouse.take_event();
  const auto up = pc.mouse.take_event();
  ASSERT_TRUE(down && up);
  EXPECT_EQ(down->x, 100);
  EXPECT_EQ(down->y, 200);
  EXPECT_EQ(up->y, 300);
  EXPECT_FALSE(pc.mouse.event_ready());
  EXPECT_TRUE(front.errors().empty());
}

TEST_F(ShotTest, AClickOnASquareWithoutABoardIsAnError) {
  Pc pc;
  std::vector<ScriptStep> script;
  std::string error;
  ASSERT_TRUE(parse_key_script("click:e2 Esc", &script, &error));
  HeadlessFront front(pc, script, dir);
  EXPECT_EQ(front.next_key(true), key::kEsc);
  EXPECT_FALSE(pc.mouse.event_ready());
  // With no square locator set, a square name cannot be placed, and the step gives two errors
  // instead of mouse events.
  ASSERT_EQ(front.errors().size(), 2u);
  EXPECT_NE(front.errors()[0].find("e2"), std::string::npos);
}

}  // namespace
}  // namespace kly::platform
