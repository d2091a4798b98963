// Alt-E against a scripted analysis program: what KLY sends it (the greeting, the position as FEN,
// the search time, stop), what it shows (the evaluation from White's side, the depth, the best
// line in the notation shown), a key that stops a search, and the one-line messages when there
// is no analysis program or it cannot be started or does not answer. Also the pieces: info lines,
// scores, FEN of the board, the analysis program's moves as KLY's texts.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "chess/make_move.h"
#include "ui/alt_moves.h"
#include "ui/analysis.h"
#include "ui/move_list_fixture.h"

namespace kly::ui {
namespace {

namespace key = platform::key;

// What the scripted analysis program does and what it was told; shared with the test past the child's end.
struct ProgramScript {
  std::vector<std::string> search;  // lines after "go"
  std::string best = "bestmove e7e5";
  bool until_stop = false;  // the search ends only when stop comes
  bool greets = true;
  std::vector<std::string> heard;
  std::deque<std::string> out;
};

class FakeChild : public platform::ChildProcess {
 public:
  explicit FakeChild(std::shared_ptr<ProgramScript> s) : s_(std::move(s)) {}
  bool write_line(const std::string& line) override {
    s_->heard.push_back(line);
    if (line == "uci" && s_->greets) {
      s_->out.push_back("id name Scripted");
      s_->out.push_back("uciok");
    } else if (line == "isready") {
      s_->out.push_back("readyok");
    } else if (line.rfind("go", 0) == 0) {
      s_->out.insert(s_->out.end(), s_->search.begin(), s_->search.end());
      if (!s_->until_stop) s_->out.push_back(s_->best);
    } else if (line == "stop" && s_->until_stop) {
      s_->out.push_back(s_->best);
    }
    return true;
  }
  platform::ReadStatus read_line(std::string& line, int) override {
    if (s_->out.empty()) return platform::ReadStatus::kTimeout;
    line = s_->out.front();
    s_->out.pop_front();
    return platform::ReadStatus::kLine;
  }

 private:
  std::shared_ptr<ProgramScript> s_;
};

class FakeLauncher : public platform::ProcessLauncher {
 public:
  std::unique_ptr<platform::ChildProcess> start(const std::string& path, std::string& error) override {
    started.push_back(path);
    if (path == "/missing") {
      error = "/missing: No such file or directory";
      return nullptr;
    }
    return std::make_unique<FakeChild>(script);
  }
  std::shared_ptr<ProgramScript> script = std::make_shared<ProgramScript>();
  std::vector<std::string> started;
};

// Keys that are never waiting unless queued, and a source that stays open: a search runs to its
// end unless the test queues a key.
class OpenKeys : public platform::KeySource {
 public:
  std::optional<uint16_t> next_key(bool) override {
    if (keys.empty()) return std::nullopt;
    const uint16_t k = keys.front();
    keys.pop_front();
    return k;
  }
  bool closed() const override { return false; }
  std::deque<uint16_t> keys;
};

class AnalysisTest : public testing::ListScreenTest {
 protected:
  void SetUp() override {
    ListScreenTest::SetUp();
    ctx.launcher = &launcher;
    ctx.analysis.path = "/usr/games/scripted";
    ctx.analysis.time_ms = 250;
    ctx.analysis.greeting_ms = 300;
    ctx.analysis.key_grace_ms = 300;
  }
  // Alt-E on the move list with the keyboard open.
  void alt_e() {
    pc.keyboard.set_source(&open_keys);
    move_list_key(ctx, db, st, key::kAltE);
    pc.keyboard.set_source(&feed);
  }
  FakeLauncher launcher;
  OpenKeys open_keys;
};

TEST_F(AnalysisTest, ShowsTheEvaluationDepthAndLine) {
  play_line({"P-K4"});
  launcher.script->search = {"info depth 1 score cp 10 pv d7d5", "info string hello",
                             "info depth 7 seldepth 9 multipv 1 score cp -25 nodes 100 pv e7e5 g1f3 b8c6"};
  const std::vector<std::string> before = screen_text();
  alt_e();
  EXPECT_EQ(launcher.started, std::vector<std::string>{"/usr/games/scripted"});
  const std::vector<std::string> heard = launcher.script->heard;
  ASSERT_GE(heard.size(), 5u);
  EXPECT_EQ(heard[0], "uci");
  EXPECT_EQ(heard[1], "isready");
  EXPECT_EQ(heard[3], "position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  EXPECT_EQ(heard[4], "go movetime 250");
  // Black to move, -0.25 for Black is +0.25 for White.
  EXPECT_EQ(text(23, 0, 40), "Engine (White's view): +0.25  depth 7   ");
  EXPECT_EQ(text(24, 0, 30), "1... P-K4 2. N-KB3 N-QB3      ");
  EXPECT_EQ(pc.video.cell(23, 0).colour, ctx.settings.messages);
  // Nothing but the message rows changed.
  const std::vector<std::string> now = screen_text();
  for (int row = 0; row < kMessageFirstRow; ++row) EXPECT_EQ(now[row], before[row]) << row;
  // In algebraic notation, and after Space (the position before 1. e4, White to move).
  press(key::kF9);
  press(key::kSpace);
  launcher.script->heard.clear();
  launcher.script->search = {"info depth 9 score cp 30 pv d2d4 d7d5"};
  alt_e();
  EXPECT_EQ(launcher.script->heard.at(3),
            "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_EQ(text(23, 0, 40), "Engine (White's view): +0.30  depth 9   ");
  EXPECT_EQ(text(24, 0, 20), "1. d4 d5            ");
}

TEST_F(AnalysisTest, OnTheAlternatesScreen) {
  play_line({"P-K4", "P-K4"});
  launcher.script->search = {"info depth 5 score mate 3 pv g1f3"};
  // Enter on Black's move: the alternates screen shows 1... e5 made; White is to move.
  press(key::kEnter, {key::kAltE, key::kEsc});
  EXPECT_EQ(launcher.script->heard.at(3),
            "position fen rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 1");
  EXPECT_EQ(text(23, 0, 32), "Engine (White's view): +M3  dept");
  EXPECT_EQ(text(24, 0, 12), "2. N-KB3    ");
}

TEST_F(AnalysisTest, AKeyStopsTheSearch) {
  play_line({"P-K4"});
  launcher.script->until_stop = true;
  launcher.script->search = {"info depth 3 score cp 5 pv c7c5"};
  ctx.analysis.time_ms = 3600000;
  open_keys.keys.push_back(key::kSpace);
  alt_e();
  EXPECT_TRUE(open_keys.keys.empty()) << "the key is used up";
  const std::vector<std::string>& heard = launcher.script->heard;
  EXPECT_NE(std::find(heard.begin(), heard.end(), "stop"), heard.end());
  EXPECT_EQ(text(24, 0, 10), "1... P-QB4");
  EXPECT_EQ(st.taken_back, false) << "the key does nothing else";
}

TEST_F(AnalysisTest, OneLineWhenThereIsNoAnalysisProgram) {
  play_line({"P-K4"});
  struct Case {
    const char* name;
    const char* path;
    bool greets;
    std::string message;
  };
  const Case cases[] = {
      {"no ENGINE line", "", true, kNoAnalysisProgramText},
      {"cannot be started", "/missing", true,
       "The engine cannot be started: /missing: No such file or directory"},
      {"does not answer", "/usr/games/mute", false,
       "The engine does not answer as a UCI engine: /usr/games/mute"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ctx.analysis.path = c.path;
    launcher.script->greets = c.greets;
    launcher.started.clear();
    const std::vector<std::string> before = screen_text();
    const std::string board_before = board();
    alt_e();
    EXPECT_EQ(text(23, 0, static_cast<int>(c.message.size()) + 1), c.message + " ");
    EXPECT_EQ(pc.video.cell(23, 0).colour, kColourError);
    EXPECT_EQ(text(24, 0, 80), std::string(80, ' '));
    const std::vector<std::string> now = screen_text();
    for (int row = 0; row < kMessageFirstRow; ++row) EXPECT_EQ(now[row], before[row]) << row;
    EXPECT_EQ(board(), board_before);
    EXPECT_EQ(ctx.game.current, 2);
  }
  // A key gives up waiting for a program that does not answer (a moment after it).
  ctx.analysis.greeting_ms = 3600000;
  open_keys.keys.push_back(key::kEnter);
  alt_e();
  EXPECT_EQ(text(23, 0, 63), "The engine was given up before it answered: /usr/games/mute    ");
  EXPECT_TRUE(open_keys.keys.empty());
  // A board without a black king is not given to the analysis program at all.
  ctx.analysis.path = "/usr/games/scripted";
  launcher.started.clear();
  ctx.game.board[25] = chess::kEmpty;
  alt_e();
  EXPECT_TRUE(launcher.started.empty());
  const std::string message = "The engine cannot take this position: each side needs exactly one king";
  EXPECT_EQ(text(23, 0, static_cast<int>(message.size()) + 1), message + " ");
  EXPECT_EQ(pc.video.cell(23, 0).colour, kColourError);
}

TEST(AnalysisReports, InfoLinesAndScores) {
  struct Case {
    const char* name;
    const char* line;
    bool taken;
    int depth, score;
    bool mate;
    const char* first;
  };
  const Case cases[] = {
      {"centipawns", "info depth 12 seldepth 14 multipv 1 score cp 31 nodes 5 nps 9 pv e2e4 e7e5", true, 12, 31, false, "e2e4"},
      {"mate", "info depth 20 score mate -2 pv h7h6", true, 20, -2, true, "h7h6"},
      {"bound without pv keeps the line", "info depth 13 score cp 40 lowerbound", true, 13, 40, false, "e2e4"},
      {"second line", "info depth 12 multipv 2 score cp 10 pv d2d4", false, 0, 0, false, ""},
      {"no score", "info depth 4 currmove e2e4 currmovenumber 1", false, 0, 0, false, ""},
      {"string", "info string NNUE evaluation using nn.bin score cp 3", false, 0, 0, false, ""},
      {"not info", "bestmove e2e4", false, 0, 0, false, ""},
      {"bad number", "info depth x score cp 3", false, 0, 0, false, ""},
  };
  AnalysisReport kept;
  kept.line = {"e2e4"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnalysisReport r = kept;
    EXPECT_EQ(read_info_line(c.line, r), c.taken);
    if (!c.taken) continue;
    EXPECT_EQ(r.depth, c.depth);
    EXPECT_EQ(r.score, c.score);
    EXPECT_EQ(r.mate, c.mate);
    EXPECT_EQ(r.line.at(0), c.first);
  }
  struct Score {
    bool mate;
    int score;
    uint8_t to_move;
    const char* text;
  };
  for (const Score& s : {Score{false, 35, chess::kWhite, "+0.35"}, Score{false, 35, chess::kBlack, "-0.35"},
                         Score{false, -120, chess::kBlack, "+1.20"}, Score{false, 0, chess::kWhite, "+0.00"},
                         Score{true, 3, chess::kWhite, "+M3"}, Score{true, 2, chess::kBlack, "-M2"},
                         Score{true, -4, chess::kBlack, "+M4"}, Score{true, 0, chess::kWhite, "-M0"}}) {
    SCOPED_TRACE(s.text);
    AnalysisReport r;
    r.scored = true;
    r.mate = s.mate;
    r.score = s.score;
    EXPECT_EQ(evaluation_text(r, s.to_move), s.text);
  }
}

// A record of a move as the program stores it, for the FEN and the lines.
chess::MoveRecord made_move(const char* from, const char* to, char piece) {
  chess::MoveRecord rec;
  chess::clear_record(rec);
  rec.src = static_cast<uint8_t>(chess::square_of(from[0] - 'a' + 1, from[1] - '0'));
  rec.dst = static_cast<uint8_t>(chess::square_of(to[0] - 'a' + 1, to[1] - '0'));
  rec.PM[0] = piece;
  rec.stored = 1;
  return rec;
}

TEST(AnalysisReports, FenOfTheBoard) {
  const chess::MoveRecord king_out = made_move("e1", "e2", 'K'), king_back = made_move("e2", "e1", 'K');
  const chess::MoveRecord rook_taken = made_move("b4", "h8", 'B');
  const chess::MoveRecord double_step = made_move("d7", "d5", 'p'), single = made_move("d6", "d5", 'p');
  struct Case {
    const char* name;
    const char* board;
    uint8_t to_move;
    std::vector<const chess::MoveRecord*> made;
    const char* fen;
  };
  const Case cases[] = {
      {"start", chess::kInitialBoardString, chess::kWhite, {}, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      {"the king went and came back", chess::kInitialBoardString, chess::kWhite, {&king_out, &king_back},
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w kq - 0 1"},
      {"a rook taken on its square", "rnbqkbnBpppppppp                                PPPPPPPPRNBQK NR",
       chess::kBlack, {&rook_taken}, "rnbqkbnB/pppppppp/8/8/8/8/PPPPPPPP/RNBQK1NR b KQq - 0 1"},
      {"after a double step", "rnbqkbnrppp pppp           p                    PPPPPPPPRNBQKBNR", chess::kWhite,
       {&double_step}, "rnbqkbnr/ppp1pppp/8/3p4/8/8/PPPPPPPP/RNBQKBNR w KQkq d6 0 1"},
      {"after a single step", "rnbqkbnrppp pppp           p                    PPPPPPPPRNBQKBNR", chess::kWhite,
       {&single}, "rnbqkbnr/ppp1pppp/8/3p4/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chess::Board b;
    chess::board_from_string(b, c.board);
    EXPECT_EQ(position_fen(b, c.to_move, c.made), c.fen);
  }
}

TEST(AnalysisReports, TheAnalysisProgramsMovesAsKlysTexts) {
  struct Case {
    const char* name;
    const char* board;
    uint8_t to_move;
    std::vector<std::string> moves;
    bool descriptive;
    int next_entry;
    const char* text;
  };
  const char* castle_board = "r   k  rpppppppp                                PPPPPPPPR   K  R";
  const Case cases[] = {
      {"algebraic from the start", chess::kInitialBoardString, chess::kWhite, {"e2e4", "e7e5", "g1f3"}, false, 2,
       "1. e4 e5 2. Nf3"},
      {"descriptive, Black first", chess::kInitialBoardString, chess::kBlack, {"g8f6", "d2d4"}, true, 3,
       "1... N-KB3 2. P-Q4"},
      {"castling both ways", castle_board, chess::kWhite, {"e1g1", "e8c8"}, false, 20, "10. O-O O-O-O"},
      {"castling as king onto rook", castle_board, chess::kWhite, {"e1h1"}, true, 20, "10. O-O"},
      {"a move that cannot be made ends the line", chess::kInitialBoardString, chess::kWhite, {"e2e4", "e2e4", "d7d5"},
       false, 2, "1. e4"},
      {"no move text", chess::kInitialBoardString, chess::kWhite, {"zz"}, false, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chess::Board b;
    chess::board_from_string(b, c.board);
    EXPECT_EQ(line_text(b, c.to_move, nullptr, c.moves, c.descriptive, c.next_entry), c.text);
  }
  // En passant needs the move before; a promotion names its piece.
  chess::Board b;
  chess::board_from_string(b, "rnbqkbnrppppp pp            Pp                  PPPP PPPRNBQKBNR");
  const chess::MoveRecord last = made_move("f7", "f5", 'p');
  EXPECT_EQ(line_text(b, chess::kWhite, &last, {"e5f6"}, false, 6), "3. exf6ep");
  chess::board_from_string(b, "    k      P                                                K   ");
  EXPECT_EQ(line_text(b, chess::kWhite, nullptr, {"d7d8q", "e8d8"}, false, 60), "30. d8=Q Kxd8");
}

}  // namespace
}  // namespace kly::ui
