// FEN text in and out: texts written back as they were read, the faults the strict reader names,
// and the position the program's own board stands for (castling rights from the board, the en
// passant square after a double step as the move before), as it goes to outside programs.
#include "chess/fen.h"

#include <gtest/gtest.h>

#include <string>

#include "chess/board.h"
#include "chess/full_rules.h"
#include "chess/move_record.h"

namespace kly::chess {
namespace {

TEST(Fen, WrittenBackAsRead) {
  for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                          "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 1",
                          "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1"}) {
    SCOPED_TRACE(fen);
    Position pos;
    std::string error;
    ASSERT_TRUE(parse_fen(fen, pos, error)) << error;
    EXPECT_EQ(fen_text(pos, 1), fen);
  }
}

TEST(Fen, TextsThatNameNoPosition) {
  struct Bad {
    const char* name;
    const char* text;
    const char* error;
  };
  const Bad cases[] = {
      {"short rank", "rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "rank 7"},
      {"no side", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "2 to 6 fields"},
      {"bad side", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1", "not w or b"},
      {"no black king", "8/8/8/8/8/8/8/4K3 w - - 0 1", "exactly one king"},
      {"pawn on the last rank", "P3k3/8/8/8/8/8/8/4K3 w - - 0 1", "a pawn stands on a8"},
      {"bad castling", "4k3/8/8/8/8/8/8/4K3 w X - 0 1", "no castling field"},
      {"en passant for the wrong side", "4k3/8/8/8/8/8/8/4K3 w - e3 0 1", "no en passant"},
      {"no piece letter", "4k3/8/8/8/8/8/8/4X3 w - - 0 1", "no piece letter"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    Position pos;
    std::string error;
    EXPECT_FALSE(parse_fen(c.text, pos, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// A record of a move as the program stores it.
MoveRecord made_move(const char* from, const char* to, char piece) {
  MoveRecord rec;
  clear_record(rec);
  rec.src = static_cast<uint8_t>(square_of(from[0] - 'a' + 1, from[1] - '0'));
  rec.dst = static_cast<uint8_t>(square_of(to[0] - 'a' + 1, to[1] - '0'));
  rec.PM[0] = piece;
  rec.stored = 1;
  return rec;
}

// A stored position is its board and side, so its castling rights are the board's: a right for
// every king and rook on their home squares, whatever moves led there.
TEST(Fen, OfTheProgramsBoard) {
  const MoveRecord king_back = made_move("e2", "e1", 'K'), rook_taken = made_move("b4", "h8", 'B');
  const MoveRecord double_step = made_move("d7", "d5", 'p'), single = made_move("d6", "d5", 'p');
  MoveRecord result_entry = double_step;
  result_entry.flags = kResultForfeit;  // a result entry ends a line; it is no move
  struct Case {
    const char* name;
    const char* board;
    uint8_t to_move;
    const MoveRecord* before;
    const char* fen;
  };
  const Case cases[] = {
      {"start", kInitialBoardString, kWhite, nullptr, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      {"the king went and came back: the board keeps the rights", kInitialBoardString, kWhite,
       &king_back, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      {"a rook taken on its square", "rnbqkbnBpppppppp                                PPPPPPPPRNBQK NR",
       kBlack, &rook_taken, "rnbqkbnB/pppppppp/8/8/8/8/PPPPPPPP/RNBQK1NR b KQq - 0 1"},
      {"kings and rooks away from home", "r   k  r                        K      R                R       ",
       kWhite, nullptr, "r3k2r/8/8/8/K6R/8/8/R7 w kq - 0 1"},
      {"after a double step", "rnbqkbnrppp pppp           p                    PPPPPPPPRNBQKBNR", kWhite,
       &double_step, "rnbqkbnr/ppp1pppp/8/3p4/8/8/PPPPPPPP/RNBQKBNR w KQkq d6 0 1"},
      {"after a single step", "rnbqkbnrppp pppp           p                    PPPPPPPPRNBQKBNR", kWhite,
       &single, "rnbqkbnr/ppp1pppp/8/3p4/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      {"after a result entry", "rnbqkbnrppp pppp           p                    PPPPPPPPRNBQKBNR", kWhite,
       &result_entry, "rnbqkbnr/ppp1pppp/8/3p4/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board b;
    board_from_string(b, c.board);
    EXPECT_EQ(fen_text(position_of_board(b, c.to_move, c.before), 1), c.fen);
  }
}

// A stored position read from its key: the same board, side and rights, no en passant square.
TEST(Fen, OfAStoredKey) {
  const std::string board = "r   k  rpppppppp" + std::string(32, ' ') + "PPPPPPPPR   K  R";
  const Position pos = position_of_key(board + "B");
  EXPECT_EQ(fen_text(pos, 1), "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1");
  EXPECT_EQ(position_of_key(board + "W").side, kWhite);
}

}  // namespace
}  // namespace kly::chess
