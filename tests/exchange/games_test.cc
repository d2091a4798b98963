// The games a notebook keeps: imported games come back out of export --games as they went in
// (tags in their order, results, main lines), an import of what was exported keeps nothing new,
// and the counts and scores of the games through a position agree with a count made here from
// the source games themselves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "chess/fen.h"
#include "engine/engine.h"
#include "exchange/db_session.h"
#include "exchange/game_keeper.h"
#include "exchange/games_export.h"
#include "exchange/games_list.h"
#include "exchange/importer.h"
#include "exchange/lookup.h"
#include "exchange/random_games.h"
#include "movedb/error_boundary.h"
#include "movedb/games_positions.h"
#include "notation/workspace.h"
#include "pgn/game_replay.h"
#include "pgn/pgn_reader.h"
#include "support/temp_cwd.h"

namespace kly::exchange {
namespace {

// A game as this test compares it: its tags in order, its termination and its main line's
// standard texts.
struct GameView {
  // A vector of pairs keeps both the order of the tags and any repeats, so a roster tag given
  // twice compares as two entries.
  std::vector<std::pair<std::string, std::string>> tags;
  // The termination written after the moves, which can differ from the Result tag, as one
  // round-trip case checks.
  std::string result;
  std::vector<std::string> moves;
  // The defaulted equality compares tags, result and moves member by member, which lets EXPECT_EQ
  // compare single views and whole vectors of them.
  bool operator==(const GameView&) const = default;
};

std::vector<GameView> games_of(const std::string& text) {
  std::vector<GameView> out;
  pgn::PgnReader reader(text);
  pgn::PgnGame game;
  pgn::PgnError error;
  notation::Workspace ws;
  // The loop ends when next returns 0; a value of 1 means a game was read, and any other value is
  // reported as a failure and that game skipped.
  while (int got = reader.next(game, error)) {
    EXPECT_EQ(got, 1) << error.message;
    if (got != 1) continue;
    pgn::ReadLine read;
    std::vector<pgn::LineStop> stops;
    pgn::ReadCounts counts;
    EXPECT_TRUE(pgn::read_game(game, ws, {}, read, stops, counts, error)) << error.message;
    GameView v{game.tags, game.result, {}};
    // Each move is written against m.at.pos, the position it was played from, so set-up games get
    // texts valid for their own board.
    for (const pgn::ReadMove& m : read.moves) v.moves.push_back(chess::san_text(m.at.pos, m.move));
    out.push_back(v);
  }
  return out;
}

// Used only in failure messages: one line per game, tags, moves, then the result in braces.
std::string describe(const std::vector<GameView>& games) {
  std::string s;
  for (const GameView& g : games) {
    for (const auto& [n, v] : g.tags) s += "[" + n + " \"" + v + "\"] ";
    for (const std::string& m : g.moves) s += m + " ";
    s += "{" + g.result + "}\n";
  }
  return s;
}

class GamesKept : public ::testing::Test {
 protected:
  // Imports text into the notebook NB (made when missing), keeping games.
  ImportStats import(const std::string& text) {
    DbSession session(table_engine_);
    std::string error;
    // Passing true to both opens makes the notebook and its games files when missing; without
    // open_games no games are kept, as AnImportWithoutGamesKeepsNone shows.
    EXPECT_TRUE(session.open("NB", true, error)) << error;
    EXPECT_TRUE(session.open_games(true, error)) << error;
    std::FILE* report = std::fopen("/dev/null", "w");
    Importer importer(session.db(), report);
    importer.keep_games(session.games());
    EXPECT_TRUE(importer.import_text("games.pgn", text, error)) << error;
    // The report is closed only after import_text has returned, so nothing is still writing to it.
    std::fclose(report);
    EXPECT_TRUE(session.close(error)) << error;
    // The stats are read from the importer after the session is closed; the importer still holds
    // them.
    return importer.stats();
  }

  // export --games of NB, from a private copy as the tool reads it.
  std::string export_kept(bool notes = false) {
    DbSession session(table_engine_);
    std::string error;
    EXPECT_TRUE(session.open_copy("NB", error)) << error;
    // Passing false here makes no games files, so a notebook that kept no games leaves games()
    // null and the test fails.
    EXPECT_TRUE(session.open_games(false, error)) << error;
    std::string text;
    if (session.games() == nullptr) {
      ADD_FAILURE() << "no games kept";
      return text;
    }
    GamesExportStats stats;
    EXPECT_TRUE(movedb::guarded(
        session.db(),
        [&] {
          // Passing the database makes notes come out as comments; passing nullptr exports without
          // any, which NotesBecomeCommentsWithNotes checks by finding no brace.
          export_games(*session.games(), notes ? &session.db() : nullptr, stats,
                       [&](std::string_view t) { text += t; });
        },
        nullptr));
    // gtest streams the message only when the check fails, so front() is reached only when damaged
    // holds an entry.
    EXPECT_TRUE(stats.damaged.empty()) << stats.damaged.front();
    EXPECT_TRUE(session.close(error)) << error;
    return text;
  }

  // Plays the moves of a text line from the start and lists the kept games through the position
  // reached; with no games kept it returns a default listing.
  GamesListing listing(const std::string& moves) {
    DbSession session(table_engine_);
    std::string error;
    EXPECT_TRUE(session.open_copy("NB", error)) << error;
    EXPECT_TRUE(session.open_games(false, error)) << error;
    chess::Position pos;
    std::vector<chess::MoveRecord> line;
    EXPECT_TRUE(position_of_line(moves, pos, line, error)) << error;
    GamesListing out;
    movedb::GamesPositions index;
    if (session.games() != nullptr) {
      EXPECT_TRUE(movedb::guarded(
          session.db(), [&] { out = list_games(*session.games(), index, pos); }, nullptr));
    }
    EXPECT_TRUE(session.close(error)) << error;
    return out;
  }

  engine::Engine table_engine_;
  test::TempCwd folder_;
};

struct RoundTripCase {
  const char* name;
  const char* pgn;
};

// The order of these cases matters: the round-trip test names each exported game by its index
// here, so the export must keep the import order.
const RoundTripCase kRoundTrips[] = {
    {"the Seven Tag Roster in its order",
     "[Event \"Club\"]\n[Site \"Here\"]\n[Date \"2024.05.01\"]\n[Round \"3\"]\n[White \"Ann\"]\n"
     "[Black \"Bob\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 1-0\n"},
    {"tags in an unusual order",
     "[Result \"0-1\"]\n[Black \"Bob\"]\n[ECO \"C20\"]\n[White \"Ann\"]\n[Event \"Club\"]\n\n"
     "1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 0-1\n"},
    {"custom tags, quotes, backslashes, a long event and a trailing blank",
     "[Event \"A very long event name that does not fit in thirty characters\"]\n"
     "[WhiteElo \"2100\"]\n[Annotator \"He said \\\"no\\\" \\\\ then left\"]\n"
     "[White \"Ann \"]\n[Black \"\"]\n[Result \"1/2-1/2\"]\n\n1. d4 d5 1/2-1/2\n"},
    {"a roster tag given twice",
     "[White \"Ann\"]\n[White \"Anne\"]\n[Result \"*\"]\n\n1. c4 *\n"},
    {"a result that is not the Result tag's",
     "[Event \"x\"]\n[Result \"1-0\"]\n\n1. e4 e5 *\n"},
    {"no tags at all", "1. Nf3 d5 2. g3 1/2-1/2\n"},
    {"a game without moves", "[Event \"empty\"]\n[Result \"0-1\"]\n\n0-1\n"},
    {"a set-up game, Black to move, move 12",
     "[Event \"study\"]\n[SetUp \"1\"]\n"
     "[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 12\"]\n[Result \"1/2-1/2\"]\n\n"
     "12... Kd7 13. e4 Kd6 14. Kd2 1/2-1/2\n"},
    {"castling, en passant and promotions",
     "[Event \"tricks\"]\n\n1. e4 Nf6 2. e5 d5 3. exd6 Nc6 4. dxc7 e5 5. cxd8=N Bc5 6. Nf3 Bd7 "
     "7. Bc4 O-O-O 8. O-O *\n"},
    {"variations and comments (the main line is the game)",
     "[Event \"notes\"]\n[Result \"1-0\"]\n\n1. e4 {best by test} e5 (1... c5 {Sicilian} 2. Nf3) "
     "2. Nf3 $1 Nc6 (2... d6 3. d4) 3. Bb5 1-0\n"},
};

TEST_F(GamesKept, ExportGivesTheImportedGamesBackAndAReImportKeepsNothingNew) {
  std::string all;
  // The blank line keeps the end of one game apart from the tags of the next.
  for (const RoundTripCase& c : kRoundTrips) all += std::string(c.pgn) + "\n";
  const ImportStats first = import(all);
  EXPECT_EQ(first.games_kept, static_cast<long>(std::size(kRoundTrips)));
  EXPECT_EQ(first.games_duplicate, 0);
  const std::string exported = export_kept();
  const std::vector<GameView> want = games_of(all), got = games_of(exported);
  // ASSERT rather than EXPECT, since the loop below indexes got by want's size.
  ASSERT_EQ(got.size(), want.size()) << exported;
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(kRoundTrips[i].name);
    EXPECT_EQ(got[i], want[i]) << "want: " << describe({want[i]}) << "got:  " << describe({got[i]});
  }
  // The exported games are the kept ones: importing them keeps none again, and stores no move.
  const ImportStats again = import(exported);
  EXPECT_EQ(again.games_kept, 0);
  EXPECT_EQ(again.games_duplicate, static_cast<long>(std::size(kRoundTrips)));
  EXPECT_EQ(again.moves_stored, 0);
  EXPECT_EQ(export_kept(), exported);
}

TEST_F(GamesKept, EachCaseAloneRoundTrips) {
  for (const RoundTripCase& c : kRoundTrips) {
    SCOPED_TRACE(c.name);
    // Removing the games files before each case leaves no kept games from earlier cases, while the
    // moves in NB remain.
    std::remove("NB.GMS");
    std::remove("NB.GMX");
    std::remove("NB.GML");
    std::remove("NB.GMX.clean");
    const ImportStats s = import(c.pgn);
    EXPECT_EQ(s.games_kept, 1);
    EXPECT_EQ(games_of(export_kept()), games_of(c.pgn));
    EXPECT_EQ(import(c.pgn).games_duplicate, 1);
  }
}

TEST_F(GamesKept, DuplicatesInOneFileAreSkippedWhole) {
  const std::string game = "[Event \"x\"]\n\n1. e4 {a} e5 *\n\n";
  // Of four texts, three are the same game x and one differs in its Event tag and lacks the
  // comment, so x is kept once and y once, and two copies are skipped.
  const ImportStats s = import(game + game + "[Event \"y\"]\n\n1. e4 e5 *\n\n" + game);
  EXPECT_EQ(s.games_kept, 2);
  EXPECT_EQ(s.games_duplicate, 2);
  EXPECT_EQ(s.comments_unused, 0) << "a skipped game's comments are not offered to the tree";
  EXPECT_EQ(games_of(export_kept()).size(), 2u);
}

TEST_F(GamesKept, NotesBecomeCommentsWithNotes) {
  import("[Event \"x\"]\n\n1. e4 {king pawn} e5 2. Nf3 {knight out} *\n");
  const std::string text = export_kept(true);
  // In the export with notes, the move after a comment carries its number again, as in 1... e5.
  EXPECT_NE(text.find("1. e4 {king pawn} 1... e5 2. Nf3 {knight out} *"), std::string::npos) << text;
  EXPECT_EQ(export_kept(false).find('{'), std::string::npos);
}

TEST_F(GamesKept, AnImportWithoutGamesKeepsNone) {
  {
    DbSession session(table_engine_);
    std::string error;
    ASSERT_TRUE(session.open("NB", true, error)) << error;
    std::FILE* report = std::fopen("/dev/null", "w");
    Importer importer(session.db(), report);
    ASSERT_TRUE(importer.import_text("g.pgn", "[Event \"x\"]\n\n1. e4 *\n", error)) << error;
    std::fclose(report);
    // Tags are still counted by the import even though none are kept without games files.
    EXPECT_EQ(importer.stats().tags, 1) << "without games files the tags are not kept";
    ASSERT_TRUE(session.close(error)) << error;
  }
  std::FILE* f = std::fopen("NB.GMS", "rb");
  // No games file is made when the session never opened games.
  EXPECT_EQ(f, nullptr);
  if (f) std::fclose(f);
}

// Counts and scores, computed here from the source games: for each position (by its FEN without
// the move counters) the games through it, their results, and the move each played next.
struct Expected {
  // Each count is per game: a game is counted once in a position however often it returns there.
  int games = 0, white_wins = 0, draws = 0, black_wins = 0;
  std::map<std::string, int> next;  // standard text -> games
};

// Placement, side and castling rights: an en passant square no pawn can take on (written by
// the FEN after every double step) does not make another position.
std::string position_text(const chess::Position& pos) {
  // The loop steps past the first three blanks. For "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w
  // KQkq - 0 1" it keeps everything up to "w KQkq " with its trailing blank, dropping the en
  // passant field and the counters.
  const std::string fen = chess::fen_text(pos, 1);
  size_t end = 0;
  for (int field = 0; field < 3; ++field) end = fen.find(' ', end) + 1;
  return fen.substr(0, end);
}

std::map<std::string, Expected> count_by_hand(const std::string& text) {
  std::map<std::string, Expected> out;
  pgn::PgnReader reader(text);
  pgn::PgnGame game;
  pgn::PgnError error;
  notation::Workspace ws;
  while (reader.next(game, error) == 1) {
    pgn::ReadLine read;
    std::vector<pgn::LineStop> stops;
    pgn::ReadCounts counts;
    // Every game is replayed from the usual start, so this count holds only for games that begin
    // there, as the generated and added games below do.
    if (!pgn::read_game(game, ws, {}, read, stops, counts, error)) continue;
    const std::string* result = game.tag("Result");
    // The Result tag is preferred, with the termination used when the tag is missing; a "*" game
    // adds to games but to no score.
    const std::string r = result ? *result : game.result;
    std::map<std::string, bool> seen;
    chess::Position pos = chess::start_position();
    // Running to moves.size() inclusive counts the final position too, without a next move.
    for (size_t i = 0; i <= read.moves.size(); ++i) {
      const std::string key = position_text(pos);
      // The next move is recorded only on the first visit, matching the once-per-game count.
      if (!seen[key]) {
        seen[key] = true;
        Expected& e = out[key];
        ++e.games;
        if (r == "1-0") ++e.white_wins;
        if (r == "1/2-1/2") ++e.draws;
        if (r == "0-1") ++e.black_wins;
        if (i < read.moves.size()) ++e.next[chess::san_text(pos, read.moves[i].move)];
      }
      if (i < read.moves.size()) chess::play(pos, read.moves[i].move);
    }
  }
  return out;
}

TEST_F(GamesKept, CountsAndScoresAgreeWithACountOfTheSourceGames) {
  // Games with results of every kind, some repeating openings and one transposition.
  std::string text;
  const char* results[] = {"1-0", "0-1", "1/2-1/2", "*"};
  const std::string random = testing::generate_games({7, 6, 14, 100, "x"}, 40);
  pgn::PgnReader reader(random);
  pgn::PgnGame g;
  pgn::PgnError e;
  int n = 0;
  // The random games, each given a result in turn.
  {
    std::vector<GameView> views = games_of(random);
    for (const GameView& v : views) {
      // The results cycle through the four kinds, and n ends as the number of random games; events
      // are named 1, 2, and so on.
      const char* r = results[n++ % 4];
      text += "[Event \"" + std::to_string(n) + "\"]\n[Result \"" + r + "\"]\n\n";
      for (size_t i = 0; i < v.moves.size(); ++i)
        text += (i % 2 == 0 ? std::to_string(i / 2 + 1) + ". " : "") + v.moves[i] + " ";
      text += std::string(r) + "\n\n";
    }
  }
  // t1 and t2 reach the same position after four plies by different move orders, one won by White
  // and one by Black.
  text += "[Event \"t1\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n\n";
  text += "[Event \"t2\"]\n[Result \"0-1\"]\n\n1. Nf3 Nc6 2. e4 e5 0-1\n\n";
  import(text);
  const std::map<std::string, Expected> want = count_by_hand(text);
  // Lines no game reached have no key in want, so the default zero counts are expected for them.
  const char* lines[] = {"", "e4", "e4 e5", "e4 e5 Nf3 Nc6", "Nf3", "d4", "e4 e5 Nf3", "a3"};
  for (const char* line : lines) {
    SCOPED_TRACE(std::string("after \"") + line + "\"");
    const GamesListing got = listing(line);
    const std::string key = position_text(got.pos);
    const auto it = want.find(key);
    const Expected none;
    const Expected& w = it == want.end() ? none : it->second;
    // Wins and losses are from the side to move: after "e4" Black is to move, so wins must equal
    // Black's wins.
    const bool white = got.pos.side == chess::kWhite;
    EXPECT_EQ(got.found.total.games, w.games);
    EXPECT_EQ(got.found.total.wins, white ? w.white_wins : w.black_wins);
    EXPECT_EQ(got.found.total.losses, white ? w.black_wins : w.white_wins);
    EXPECT_EQ(got.found.total.draws, w.draws);
    std::map<std::string, int> next;
    for (const movedb::NextMoveCount& m : got.found.moves)
      next[chess::san_text(got.pos, m.move)] = m.score.games;
    EXPECT_EQ(next, w.next);
    EXPECT_EQ(got.games.size(), static_cast<size_t>(w.games));
  }
  // The start position is reached by every game.
  EXPECT_EQ(listing("").found.total.games, n + 2);
}

}  // namespace
}  // namespace kly::exchange
