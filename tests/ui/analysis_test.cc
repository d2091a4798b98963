// Alt-E against a scripted analysis program: what KLY sends it (the greeting, the position as FEN,
// the search time, stop), what it shows (the evaluation from White's side, the depth, the best
// line in the notation shown), a key that stops a search, and the one-line messages when there
// is no analysis program or it cannot be started or does not answer. The waits (greeting, key
// grace, search time, stop) on a test clock, so none of them takes real time. Also the pieces:
// info lines, scores, FEN of the board, the analysis program's moves as KLY's texts.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "chess/make_move.h"
#include "ui/alt_moves.h"
#include "ui/analysis.h"
#include "ui/move_list_fixture.h"
#include "ui/test_clock.h"

namespace kly::ui {
namespace {

namespace key = platform::key;

// What the scripted analysis program does and what it was told; shared with the test past the
// child's end. Its lines come out when the test clock reaches their time.
struct ProgramScript {
  enum class Ending {
    kAfterSearch,  // the best move search_ms after go
    kOnStop,       // the best move only when stop comes
    kNever,        // no best move at all
    kGone,         // its output ends after the search lines
  };
  std::vector<std::string> search;  // lines after "go"
  std::string best = "bestmove e7e5";
  Ending ending = Ending::kAfterSearch;
  int search_ms = 0;
  bool greets = true;
  int greeting_delay_ms = 0;  // uciok comes this long after uci
  std::vector<std::string> heard;
  std::vector<int64_t> heard_at;  // the clock when each heard line came
  struct Line {
    int64_t at;
    std::string text;
  };
  std::deque<Line> out;
  bool gone = false;
  // When the program was told `line` (the first time), or -1.
  int64_t when_heard(const std::string& line) const {
    for (size_t i = 0; i < heard.size(); ++i)
      if (heard[i] == line) return heard_at[i];
    return -1;
  }
};

class FakeChild : public platform::ChildProcess {
 public:
  FakeChild(std::shared_ptr<ProgramScript> s, const testing::TestClock& clock)
      : s_(std::move(s)), clock_(clock) {}
  bool write_line(const std::string& line) override {
    const int64_t now = clock_.now;
    s_->heard.push_back(line);
    s_->heard_at.push_back(now);
    if (line == "uci" && s_->greets) {
      s_->out.push_back({now + s_->greeting_delay_ms, "id name Scripted"});
      s_->out.push_back({now + s_->greeting_delay_ms, "uciok"});
    } else if (line == "isready") {
      s_->out.push_back({now, "readyok"});
    } else if (line.rfind("go", 0) == 0) {
      for (const std::string& l : s_->search) s_->out.push_back({now, l});
      if (s_->ending == ProgramScript::Ending::kAfterSearch)
        s_->out.push_back({now + s_->search_ms, s_->best});
      if (s_->ending == ProgramScript::Ending::kGone) s_->gone = true;
    } else if (line == "stop" && s_->ending == ProgramScript::Ending::kOnStop) {
      s_->out.push_back({now, s_->best});
    }
    return true;
  }
  platform::ReadStatus read_line(std::string& line, int) override {
    if (!s_->out.empty() && s_->out.front().at <= clock_.now) {
      line = s_->out.front().text;
      s_->out.pop_front();
      return platform::ReadStatus::kLine;
    }
    return s_->out.empty() && s_->gone ? platform::ReadStatus::kClosed : platform::ReadStatus::kTimeout;
  }

 private:
  std::shared_ptr<ProgramScript> s_;
  const testing::TestClock& clock_;
};

class FakeLauncher : public platform::ProcessLauncher {
 public:
  explicit FakeLauncher(const testing::TestClock& clock) : clock_(clock) {}
  std::unique_ptr<platform::ChildProcess> start(const std::string& path, std::string& error) override {
    started.push_back(path);
    if (path == "/missing") {
      error = "/missing: No such file or directory";
      return nullptr;
    }
    return std::make_unique<FakeChild>(script, clock_);
  }
  std::shared_ptr<ProgramScript> script = std::make_shared<ProgramScript>();
  std::vector<std::string> started;

 private:
  const testing::TestClock& clock_;
};

// Keys that are never waiting unless queued, and a source that stays open: a search runs to its
// end unless the test queues a key. Queued keys wait until the clock reaches keys_from_ms.
class OpenKeys : public platform::KeySource {
 public:
  explicit OpenKeys(const testing::TestClock& clock) : clock_(clock) {}
  std::optional<uint16_t> next_key(bool) override {
    if (keys.empty() || clock_.now < keys_from_ms) return std::nullopt;
    const uint16_t k = keys.front();
    keys.pop_front();
    return k;
  }
  bool closed() const override { return false; }
  std::deque<uint16_t> keys;
  int64_t keys_from_ms = 0;

 private:
  const testing::TestClock& clock_;
};

class AnalysisTest : public testing::ListScreenTest {
 protected:
  void SetUp() override {
    ListScreenTest::SetUp();
    ctx.clock = &clock;
    ctx.launcher = &launcher;
    ctx.analysis.path = "/usr/games/scripted";
    ctx.analysis.time_ms = 250;
  }
  // Alt-E on the move list with the keyboard open.
  void alt_e() {
    pc.keyboard.set_source(&open_keys);
    move_list_key(ctx, db, st, key::kAltE);
    pc.keyboard.set_source(&feed);
  }
  testing::TestClock clock;
  FakeLauncher launcher{clock};
  OpenKeys open_keys{clock};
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
  launcher.script->ending = ProgramScript::Ending::kOnStop;
  launcher.script->search = {"info depth 3 score cp 5 pv c7c5"};
  ctx.analysis.time_ms = 3600000;
  open_keys.keys.push_back(key::kSpace);
  alt_e();
  EXPECT_TRUE(open_keys.keys.empty()) << "the key is used up";
  const std::vector<std::string>& heard = launcher.script->heard;
  EXPECT_NE(std::find(heard.begin(), heard.end(), "stop"), heard.end());
  EXPECT_EQ(launcher.script->when_heard("stop"), launcher.script->when_heard("go movetime 3600000"))
      << "the key stops the search at once";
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

// What Alt-E shows for positions an engine answers oddly: a proved mate (engines then complete
// empty iterations up to their limit), a line cut short by the last report, a line longer than
// the row, and positions with no legal move, which are said in words without any engine.
TEST_F(AnalysisTest, MatesEndedGamesAndLongLines) {
  // The line of knight moves back and forth as far as it fits in 79 columns.
  std::vector<std::string> knights;
  std::string knights_shown;
  for (int i = 0; i < 40; ++i) {
    static const char* const kUci[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    static const char* const kAlg[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    knights.emplace_back(kUci[i % 4]);
    const std::string piece = (i % 2 ? "" : std::to_string(i / 2 + 1) + ". ") + kAlg[i % 4];
    if (!knights_shown.empty() && knights_shown.size() + 1 + piece.size() > 79) break;
    knights_shown += (knights_shown.empty() ? "" : " ") + piece;
  }
  std::string knight_info = "info depth 20 seldepth 31 score cp 0 pv";
  for (const std::string& m : knights) knight_info += " " + m;
  struct Case {
    const char* name;
    std::vector<const char*> played;  // from the start, algebraic
    std::string path;                 // the ENGINE line
    std::vector<std::string> search;  // the engine's lines after go
    std::string row23, row24;         // the message rows, trailing blanks dropped
    bool engine_asked;
  };
  const std::vector<const char*> to_mate = {"e4", "e5", "Bc4", "Nc6", "Qh5", "Nf6"};
  const std::vector<const char*> mated = {"f3", "e5", "g4", "Qh4"};
  const Case cases[] = {
      {"a mate in one: the ply the mate was seen at, not the iterations after it",
       to_mate,
       "/usr/games/scripted",
       {"info depth 1 seldepth 2 multipv 1 score mate 1 nodes 40 pv h5f7",
        "info depth 245 seldepth 2 multipv 1 score mate 1 nodes 10539 nps 458217 pv h5f7"},
       "Engine (White's view): +M1  depth 2",
       "4. Qxf7",
       true},
      {"the depth reached as told when the search went deeper than it",
       {"e4"},
       "/usr/games/scripted",
       {"info depth 11 seldepth 16 multipv 1 score cp 20 pv e7e5"},
       "Engine (White's view): -0.20  depth 11",
       "1... e5",
       true},
      {"a last report on a bound with the first two moves keeps the whole line",
       {"e4", "e5", "Bc4", "Nc6", "Qf3", "Nf6"},
       "/usr/games/scripted",
       {"info depth 10 seldepth 11 multipv 1 score cp -4 pv g1e2 c6a5 d2d3 c7c6 b1c3 d7d6",
        "info depth 11 seldepth 11 multipv 1 score cp -9 upperbound pv g1e2 c6a5"},
       "Engine (White's view): -0.09  depth 11",
       "4. Ne2 Na5 5. d3 c6 6. Nbc3 d6",
       true},
      {"no mate: the depth as told even when the deepest ply is less",
       {"e4"},
       "/usr/games/scripted",
       {"info depth 30 seldepth 12 multipv 1 score cp 5 pv e7e5"},
       "Engine (White's view): -0.05  depth 30",
       "1... e5",
       true},
      {"a new first move replaces the line however short",
       {"e4"},
       "/usr/games/scripted",
       {"info depth 10 score cp -4 pv c7c5 g1f3 d7d6", "info depth 11 score cp 15 lowerbound pv e7e5"},
       "Engine (White's view): -0.15  depth 11",
       "1... e5",
       true},
      {"a long line fills the row", {}, "/usr/games/scripted", {knight_info},
       "Engine (White's view): +0.00  depth 20", knights_shown, true},
      {"checkmated, White to move", mated, "/usr/games/scripted", {"info depth 0 score mate 0"},
       "Checkmate: White is mated, Black wins", "", false},
      {"checkmated, without an ENGINE line", mated, "", {}, "Checkmate: White is mated, Black wins", "",
       false},
      {"not mate: the king can take the checking piece",
       {"e4", "f5", "Qh5"},
       "/usr/games/scripted",
       {"info depth 4 score cp -300 pv g7g6"},
       "Engine (White's view): +3.00  depth 4",
       "2... g6",
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    movedb::CLOSEDB(db);
    open(("MATE" + std::to_string(n++)).c_str(), true);
    ctx.settings.display_notation = kNotationAlgebraic;
    if (c.played.empty()) press(key::kDown);
    for (const char* m : c.played) play_line({m});
    ctx.analysis.path = c.path;
    launcher.started.clear();
    launcher.script->search = c.search;
    const std::vector<std::string> before = screen_text();
    alt_e();
    EXPECT_EQ(!launcher.started.empty(), c.engine_asked);
    const auto trimmed_row = [&](int row) {
      std::string t = text(row, 0, 80);
      return t.substr(0, t.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(trimmed_row(23), c.row23);
    EXPECT_EQ(trimmed_row(24), c.row24);
    EXPECT_EQ(pc.video.cell(23, 0).colour, ctx.settings.messages);
    const std::vector<std::string> now = screen_text();
    for (int row = 0; row < kMessageFirstRow; ++row) EXPECT_EQ(now[row], before[row]) << row;
  }
}

TEST(AnalysisReports, GamesThatHaveEnded) {
  struct Case {
    const char* name;
    const char* board;  // rank 8 first
    uint8_t to_move;
    const char* text;
  };
  const std::string empty8(8, ' ');
  const std::string stalemate = "k       " + empty8 + " Q      " + empty8 + empty8 + empty8 + empty8 + "    K   ";
  const std::string back_rank = "R     k      ppp" + empty8 + empty8 + empty8 + empty8 + empty8 + "      K ";
  const std::string rook_only = "R     k      p p" + empty8 + empty8 + empty8 + empty8 + empty8 + "      K ";
  const std::string no_king = "R            ppp" + empty8 + empty8 + empty8 + empty8 + empty8 + "      K ";
  const Case cases[] = {
      {"stalemate, Black to move", stalemate.c_str(), chess::kBlack, "Stalemate: Black has no legal move, a draw"},
      {"the same board, White to move", stalemate.c_str(), chess::kWhite, ""},
      {"back-rank mate", back_rank.c_str(), chess::kBlack, "Checkmate: Black is mated, White wins"},
      {"a flight square on g7", rook_only.c_str(), chess::kBlack, ""},
      {"the starting position", chess::kInitialBoardString, chess::kWhite, ""},
      {"no black king: not a position", no_king.c_str(), chess::kBlack, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chess::Board b;
    chess::board_from_string(b, c.board);
    EXPECT_EQ(game_end_text(b, c.to_move, nullptr), c.text);
  }
}

// The waits of Alt-E on the test clock: how long the program may take to greet, what a key does
// meanwhile, and when a search that does not end is stopped and then given up. The question is
// about the starting position, White to move, on a context without a database.
class AnalysisWaits : public ::testing::Test {
 protected:
  static constexpr int64_t kNone = -1;
  static constexpr int kNever = -1;
  // Alt-E looks at the program and the keyboard every few milliseconds: an end is seen within
  // this much of its time.
  static constexpr int64_t kLooks = 100;

  void SetUp() override {
    GRAPHMODE(pc);
    chess::board_from_string(ctx.game.board, chess::kInitialBoardString);
    ctx.clock = &clock;
    ctx.launcher = &launcher;
    pc.keyboard.set_source(&keys);
    ctx.analysis.path = "/usr/games/scripted";
    ctx.analysis.time_ms = 1000;
    ctx.analysis.greeting_ms = 10000;
    ctx.analysis.key_grace_ms = 5000;
    ctx.analysis.stop_grace_ms = 3000;
  }
  // A fresh program and clock; the key (if any) comes once the clock reaches key_at_ms.
  ProgramScript& start_over(int64_t key_at_ms) {
    clock.now = 0;
    keys.keys.clear();
    if (key_at_ms != kNone) {
      keys.keys.push_back(key::kSpace);
      keys.keys_from_ms = key_at_ms;
    }
    launcher.script = std::make_shared<ProgramScript>();
    launcher.script->search = {"info depth 7 score cp 25 pv e2e4 e7e5"};
    return *launcher.script;
  }
  // Alt-E on the starting position; checks the evaluation row's start and colour and the time
  // it took.
  void ask_and_check(const std::string& row_start, int64_t ends_at_ms) {
    show_analysis(ctx, {}, chess::kWhite);
    EXPECT_EQ(row(23).substr(0, row_start.size()), row_start);
    const bool error = row_start.rfind("The engine", 0) == 0;
    EXPECT_EQ(pc.video.cell(23, 0).colour, error ? kColourError : ctx.settings.messages);
    EXPECT_GE(clock.now, ends_at_ms);
    EXPECT_LE(clock.now, ends_at_ms + kLooks);
    EXPECT_TRUE(keys.keys.empty()) << "the key is used up";
  }
  std::string row(int r) const {
    std::string s;
    for (int c = 0; c < platform::kTextCols; ++c) s += static_cast<char>(pc.video.cell(r, c).ch);
    return s;
  }

  platform::Pc pc;
  UiContext ctx{pc};
  testing::TestClock clock;
  FakeLauncher launcher{clock};
  OpenKeys keys{clock};
};

TEST_F(AnalysisWaits, TheGreeting) {
  const std::string shown = "Engine (White's view): +0.25  depth 7";
  const std::string mute = "The engine does not answer as a UCI engine: /usr/games/scripted";
  const std::string given_up = "The engine was given up before it answered: /usr/games/scripted";
  struct Case {
    const char* name;
    int greeting_delay_ms;  // kNever: it never answers
    int64_t key_at_ms;      // kNone: no key
    std::string row;
    int64_t ends_at_ms;
    bool stopped_at_once;  // the search was told to stop as it began
  };
  const Case cases[] = {
      {"answers at once", 0, kNone, shown, 0, false},
      {"answers while it loads, within the greeting time", 9000, kNone, shown, 9000, false},
      {"never answers", kNever, kNone, mute, 10000, false},
      {"answers after the greeting time", 12000, kNone, mute, 10000, false},
      {"a key while it loads, then an answer within the grace", 4000, 1000, shown, 4000, true},
      {"a key, and no answer within the grace", kNever, 1000, given_up, 6000, false},
      {"a key, and an answer after the grace", 7000, 1000, given_up, 6000, false},
      {"a key near the end of the greeting time keeps that end", kNever, 8000, given_up, 10000,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramScript& script = start_over(c.key_at_ms);
    script.greets = c.greeting_delay_ms != kNever;
    script.greeting_delay_ms = c.greeting_delay_ms;
    ask_and_check(c.row, c.ends_at_ms);
    const int64_t go = script.when_heard("go movetime 1000");
    EXPECT_EQ(go != kNone, c.row == shown) << "a search only after the greeting";
    EXPECT_EQ(script.when_heard("stop"), c.stopped_at_once ? go : kNone);
  }
}

TEST_F(AnalysisWaits, TheSearch) {
  const std::string shown = "Engine (White's view): +0.25  depth 7";
  const std::string no_end = "The engine does not end its search: /usr/games/scripted";
  using Ending = ProgramScript::Ending;
  struct Case {
    const char* name;
    Ending ending;
    int search_ms;     // with kAfterSearch: when its best move comes
    int64_t key_at_ms;  // kNone: no key
    std::string row;
    int64_t stop_at_ms;  // kNone: never told to stop
    int64_t ends_at_ms;
  };
  const Case cases[] = {
      {"ends within its time", Ending::kAfterSearch, 900, kNone, shown, kNone, 900},
      {"ends past its time, within the grace", Ending::kAfterSearch, 3500, kNone, shown, kNone, 3500},
      {"ends only when told to stop", Ending::kOnStop, 0, kNone, shown, 4000, 4000},
      {"a key stops it", Ending::kOnStop, 0, 500, shown, 500, 500},
      {"never ends its search", Ending::kNever, 0, kNone, no_end, 4000, 7000},
      {"a key, then it never ends", Ending::kNever, 0, 500, no_end, 500, 3500},
      {"ends during its search", Ending::kGone, 0, kNone,
       "The engine ended during its search: /usr/games/scripted", kNone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramScript& script = start_over(c.key_at_ms);
    script.ending = c.ending;
    script.search_ms = c.search_ms;
    ask_and_check(c.row, c.ends_at_ms);
    EXPECT_EQ(script.when_heard("go movetime 1000"), 0);
    const int64_t stop = script.when_heard("stop");
    if (c.stop_at_ms == kNone) {
      EXPECT_EQ(stop, kNone);
    } else {
      EXPECT_GE(stop, c.stop_at_ms);
      EXPECT_LE(stop, c.stop_at_ms + kLooks);
    }
    if (c.row == shown) {
      EXPECT_EQ(row(24).substr(0, 13), "1. P-K4 P-K4 ");
    }
  }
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

// A record of a move as the program stores it, for the lines.
chess::MoveRecord made_move(const char* from, const char* to, char piece) {
  chess::MoveRecord rec;
  chess::clear_record(rec);
  rec.src = static_cast<uint8_t>(chess::square_of(from[0] - 'a' + 1, from[1] - '0'));
  rec.dst = static_cast<uint8_t>(chess::square_of(to[0] - 'a' + 1, to[1] - '0'));
  rec.PM[0] = piece;
  rec.stored = 1;
  return rec;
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
