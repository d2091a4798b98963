// Move entry on the headless PC with scripted keys: the prompt, the two refusals, the silent
// re-prompt, the promotion question and Esc.
#include "ui/enter_move.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/move_record.h"
#include "platform/host/key_script.h"
#include "platform/pc/pc.h"
#include "support/scripted_keys.h"
#include "ui/screen.h"

namespace kly::ui {
namespace {

using test::script_keys;

// A PC in graphics mode with a board, White to move, and a key script; every time a key is asked
// for, the message rows and rows 18-19 of the lower pane are kept.
class EnterMoveTest : public ::testing::Test {
 protected:
  void start(const char* board, const std::string& script, uint8_t side = chess::kWhite) {
    GRAPHMODE(pc);
    ctx.settings.messages = 11;
    chess::board_from_string(ctx.game.board, board);
    ctx.game.side = side;
    for (chess::MoveRecord& r : list) chess::clear_record(r);
    ctx.game.moves = list.data();
    ctx.game.current = 2;
    keys = std::make_unique<test::ScriptedKeys>(script_keys(script), [this](std::size_t) {
      seen.push_back({pc.video.text_row_utf8(18), pc.video.text_row_utf8(19),
                      pc.video.text_row_utf8(22), pc.video.text_row_utf8(23)});
    });
    pc.keyboard.set_source(keys.get());
    chess::clear_record(rec);
  }

  struct Rows {
    std::string r18, r19, r22, r23;
  };

  platform::Pc pc;
  UiContext ctx{pc};
  std::vector<chess::MoveRecord> list = std::vector<chess::MoveRecord>(chess::kMoveListSize);
  std::unique_ptr<test::ScriptedKeys> keys;
  std::vector<Rows> seen;
  chess::MoveRecord rec;
};

// A board string with one White pawn on h7 and the kings.
constexpr const char* kPawnOnH7 =
    "    k          P                                            K   ";

TEST_F(EnterMoveTest, PromptAndAcceptedMove) {
  start(chess::kInitialBoardString, "\"p-k4\" Enter");
  EXPECT_EQ(ENTERMOVE(ctx, rec), 1);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].r23.substr(0, 17), "    Enter Move : ");
  EXPECT_EQ(pc.video.cell(23, 4).colour, 11);
  EXPECT_STREQ(rec.FRS, chess::kInitialBoardString);
  EXPECT_STREQ(rec.TURN, "W");
  EXPECT_STREQ(rec.SRC, "55");
  EXPECT_STREQ(rec.DST, "41");
  EXPECT_STREQ(rec.DN, "P-K4      ");
  EXPECT_STREQ(rec.AN, "      ");
  EXPECT_STREQ(rec.PM, "P");
  EXPECT_STREQ(rec.PC, " ");
  EXPECT_STREQ(rec.FLAG, "00000");
  EXPECT_STREQ(rec.NOTENUM, "00000");
  EXPECT_EQ(rec.stored, 1);
}

TEST_F(EnterMoveTest, RefusalsInLightRedThenTheNextPrompt) {
  struct Case {
    const char* name;
    const char* script;
    const char* line18;
    const char* dst;
  };
  const Case cases[] = {
      {"ambiguous", "\"N-B3\" Enter \"N-KB3\" Enter", "N-B3 is an ambiguous", "4c"},
      {"not valid", "\"O-O\" Enter \"Nf3\" Enter", "O-O is not a valid", "4c"},
      {"algebraic text shown as typed", "\"Nf4\" Enter \"g1f3\" Enter", "Nf4 is not a valid",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    start(chess::kInitialBoardString, c.script);
    const int result = ENTERMOVE(ctx, rec);
    ASSERT_GE(seen.size(), 2u);
    // The refusal stands while the second text is asked for, and the prompt is back.
    const Rows& second = seen[seen.size() - 1];
    EXPECT_EQ(second.r18.substr(50).rfind(c.line18, 0), 0u) << second.r18;
    EXPECT_EQ(second.r19.substr(50, 21), "move, please re-enter");
    EXPECT_EQ(pc.video.cell(18, 50).colour, 12);
    EXPECT_EQ(pc.video.cell(19, 50).colour, 12);
    EXPECT_EQ(second.r23.substr(0, 17), "    Enter Move : ");
    if (c.dst != nullptr) {
      EXPECT_EQ(result, 1);
      EXPECT_STREQ(rec.DST, c.dst);
    }
  }
}

TEST_F(EnterMoveTest, UnreadableAndShortTextsBringThePromptBackSilently) {
  start(chess::kInitialBoardString, "\"hello\" Enter \"e\" Enter Enter \"E4\" Enter \"e4\" Enter");
  EXPECT_EQ(ENTERMOVE(ctx, rec), 1);
  EXPECT_STREQ(rec.AN, "e4    ");
  EXPECT_STREQ(rec.DN, "          ");
  EXPECT_EQ(pc.video.text_row_utf8(18), std::string(80, ' '));
  EXPECT_EQ(pc.video.text_row_utf8(19), std::string(80, ' '));
  EXPECT_TRUE(keys->closed());  // every scripted key was read: five prompts in all
}

TEST_F(EnterMoveTest, EscAtThePromptEntersNothing) {
  start(chess::kInitialBoardString, "\"e4\" Esc");
  chess::set_field(rec.DN, 10, "untouched");
  EXPECT_EQ(ENTERMOVE(ctx, rec), 0);
  EXPECT_STREQ(rec.DN, "untouched ");
  EXPECT_EQ(rec.stored, 0);
}

TEST_F(EnterMoveTest, ResultWordIsEnteredWithoutMatching) {
  start(chess::kBlankPosition, "\"resigns\" Enter", chess::kBlack);
  EXPECT_EQ(ENTERMOVE(ctx, rec), 1);
  EXPECT_STREQ(rec.DN, "RESIGNS   ");
  EXPECT_STREQ(rec.FLAG, "00020");
  EXPECT_STREQ(rec.TURN, "B");
  EXPECT_STREQ(rec.PM, " ");
  EXPECT_STREQ(rec.PC, " ");
}

TEST_F(EnterMoveTest, PromotionQuestionTakesOnlyACapitalPiece) {
  start(kPawnOnH7, "\"h8\" Enter \"q\" Enter Enter \"Q\" Enter");
  EXPECT_EQ(ENTERMOVE(ctx, rec), 1);
  EXPECT_STREQ(rec.FLAG, "00600");
  EXPECT_EQ(rec.flags, 0x600u);
  EXPECT_STREQ(rec.AN, "h8    ");
  // Keys asked for: h, 8, Enter at the prompt; q, Enter; Enter; Q, Enter at the question.
  ASSERT_EQ(seen.size(), 8u);
  const std::string question = "pawn promotes - enter piece (Q,R,B,N) : ";
  for (size_t i : {3u, 5u, 6u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].r23.substr(0, 40), question);
    EXPECT_EQ(seen[i].r23.substr(40, 10), "          ");  // the answer field starts blank
    EXPECT_EQ(seen[i].r22.substr(0, 10), "h8        ");
  }
  EXPECT_EQ(seen[4].r23.substr(40, 1), "q");
}

TEST_F(EnterMoveTest, PromotionAnswerCountsOnEscToo) {
  start(kPawnOnH7, "\"P-R8\" Enter \"N\" Esc");
  EXPECT_EQ(ENTERMOVE(ctx, rec), 1);
  EXPECT_STREQ(rec.FLAG, "00200");
  EXPECT_STREQ(rec.DN, "P-R8      ");
}

TEST_F(EnterMoveTest, PromotionQuestionGivesUpWhenTheKeyboardCloses) {
  start(kPawnOnH7, "\"h8\" Enter");
  chess::set_field(rec.DN, 10, "untouched");
  EXPECT_EQ(ENTERMOVE(ctx, rec), 0);
  EXPECT_STREQ(rec.DN, "untouched ");
}

}  // namespace
}  // namespace kly::ui
