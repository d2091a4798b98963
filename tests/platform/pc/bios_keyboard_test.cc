// The keyboard BIOS: key words of typed characters on a US keyboard, waiting and testing for keys
// from a source, and the Esc that a closed source answers until the program gives up.
#include "platform/pc/bios_keyboard.h"

#include <gtest/gtest.h>

#include <deque>

namespace kly::platform {
namespace {

// The high byte is the US scan code and the low byte the character. Both characters on one key
// share the scan code: '1' and '!' share 0x02, and '=' and '+' share 0x0D. Carriage return,
// backspace and 27 give the Enter, Backspace and Esc words.
TEST(KeyWords, TypedCharactersCarryTheirUsScanCodes) {
  struct Case {
    char ch;
    uint16_t word;
  };
  const Case cases[] = {
      {'c', 0x2E63},  {'C', 0x2E43}, {' ', 0x3920},  {'1', 0x0231},  {'!', 0x0221},
      {'0', 0x0B30},  {'-', 0x0C2D}, {'=', 0x0D3D},  {'+', 0x0D2B},  {'q', 0x1071},
      {'P', 0x1950},  {'a', 0x1E61}, {'k', 0x256B},  {'K', 0x254B},  {'x', 0x2D78},
      {'/', 0x352F},  {'?', 0x353F}, {'.', 0x342E},  {'"', 0x2822},  {'~', 0x297E},
      {'\\', 0x2B5C}, {'|', 0x2B7C}, {'\r', 0x1C0D}, {'\b', 0x0E08}, {27, 0x011B},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.ch));
    EXPECT_EQ(key_word_for_char(c.ch), c.word);
  }
  // A character with no US key comes back as its byte with a zero scan code. The expected 200
  // means the byte is taken unsigned even where char is signed.
  EXPECT_EQ(key_word_for_char(static_cast<char>(200)), 200);
}

TEST(KeyWords, EveryPrintableCharacterHasAKeyAndBothCasesShareIt) {
  for (int c = 32; c <= 126; ++c) {
    SCOPED_TRACE(c);
    const uint16_t w = key_word_for_char(static_cast<char>(c));
    EXPECT_EQ(w & 0xFF, c);
    EXPECT_NE(w >> 8, 0);
    if (c >= 'a' && c <= 'z') {
      // Subtracting 32 turns an ASCII lower-case letter into its capital.
      EXPECT_EQ(w >> 8, key_word_for_char(static_cast<char>(c - 32)) >> 8);
    }
  }
  EXPECT_EQ(key_word_for_char(' '), key::kSpace);
  EXPECT_EQ(key_word_for_char('\r'), key::kEnter);
  EXPECT_EQ(key_word_for_char('\b'), key::kBackspace);
}

// A source with a list of keys that closes when asked to close or, optionally, when it runs dry.
class ListSource : public KeySource {
 public:
  // Counts every call in asked, so a test can show a closed source is no longer asked. An empty
  // source closes on a waiting call, because nothing could end that wait. A polling call closes it
  // only when close_when_empty is set.
  std::optional<uint16_t> next_key(bool wait) override {
    ++asked;
    if (!keys.empty()) {
      const uint16_t k = keys.front();
      keys.pop_front();
      return k;
    }
    if (wait || close_when_empty) is_closed = true;
    return std::nullopt;
  }
  bool closed() const override { return is_closed; }

  std::deque<uint16_t> keys;
  bool is_closed = false;
  bool close_when_empty = false;
  int asked = 0;
};

// key_ready is asked twice before F1 is taken, so testing for a key must not use it up.
TEST(BiosKeyboard, WaitReturnsKeysInOrderAndTestLeavesThemWaiting) {
  ListSource src;
  src.keys = {key::kF1, 0x1E61, key::kEnter};
  BiosKeyboard kb(&src);
  EXPECT_FALSE(kb.closing());
  EXPECT_TRUE(kb.key_ready());
  EXPECT_TRUE(kb.key_ready());
  EXPECT_EQ(kb.wait_key(), key::kF1);
  EXPECT_EQ(kb.wait_key(), 0x1E61);
  EXPECT_TRUE(kb.key_ready());
  EXPECT_EQ(kb.wait_key(), key::kEnter);
}

TEST(BiosKeyboard, EmptyOpenSourceHasNoKeyReady) {
  ListSource src;
  BiosKeyboard kb(&src);
  EXPECT_FALSE(kb.key_ready());
  EXPECT_FALSE(kb.closing());
}

// Once the source closes, wait_key answers Esc, and closing() and key_ready report true so a
// polling program sees it too. Repeated Esc ends in a PowerOff throw. The million-call bound only
// stops the loop from running forever if no throw comes.
TEST(BiosKeyboard, ClosedSourceAnswersEscThenPowersOff) {
  ListSource src;
  src.keys = {key::kDown};
  BiosKeyboard kb(&src);
  EXPECT_EQ(kb.wait_key(), key::kDown);
  EXPECT_EQ(kb.wait_key(), key::kEsc);  // the source closes while waiting
  EXPECT_TRUE(kb.closing());
  EXPECT_TRUE(kb.key_ready());
  EXPECT_EQ(kb.wait_key(), key::kEsc);
  const int asked = src.asked;
  EXPECT_THROW(
      {
        for (int i = 0; i < 1000000; ++i) kb.wait_key();
      },
      PowerOff);
  EXPECT_EQ(src.asked, asked);  // a closed source is not asked again
}

// close_when_empty lets a polling call close the empty source, so key_ready is true at once and
// the Esc follows.
TEST(BiosKeyboard, PollingAClosedSourceAlsoEndsInPowerOff) {
  ListSource src;
  src.close_when_empty = true;
  BiosKeyboard kb(&src);
  EXPECT_TRUE(kb.key_ready());
  EXPECT_EQ(kb.wait_key(), key::kEsc);
  EXPECT_THROW(
      {
        for (int i = 0; i < 1000000; ++i) {
          // This empty loop ends only because key_ready stays true on a closed source.
          while (!kb.key_ready()) {
          }
          kb.wait_key();
        }
      },
      PowerOff);
}

// With no source the keyboard counts as closed from the start.
TEST(BiosKeyboard, NoSourceIsAClosedOne) {
  BiosKeyboard kb;
  EXPECT_TRUE(kb.closing());
  EXPECT_EQ(kb.wait_key(), key::kEsc);
}

}  // namespace
}  // namespace kly::platform
