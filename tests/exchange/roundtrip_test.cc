// Import into a database, export, import the export into another database: both hold the same
// rows. Also what import leaves alone (present moves, their notes, malformed games) and what a
// missing or damaged database gives.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "engine/engine.h"
#include "exchange/exporter.h"
#include "exchange/importer.h"
#include "exchange/notebook_fixture.h"
#include "movedb/moves_store.h"
#include "notation/move_entry.h"
#include "notation/write_alg.h"
#include "pgn/converter.h"
#include "pgn/note_text.h"
#include "support/faulty_file_system.h"
#include "support/temp_cwd.h"

namespace kly::exchange {
namespace {

using namespace pgn;

std::string fixture(const char* name) {
  std::ifstream in(std::string(KLY_SOURCE_DIR) + "/tests/pgn/data/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string file_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Opens (creating) a database in the current folder and imports the texts into it.
struct Notebook {
  engine::Engine table_engine;  // outlives session
  DbSession session{table_engine};
  std::string report_text;

  // REQUIRES: files outlives the notebook.
  explicit Notebook(const std::string& name,
                    engine::FileSystem& files = engine::posix_file_system())
      : table_engine(files) {
    std::string error;
    EXPECT_TRUE(session.open(name, true, error)) << error;
  }

  ImportStats import(const std::string& text, const std::string& file = "games.pgn") {
    char* buf = nullptr;
    size_t len = 0;
    std::FILE* report = open_memstream(&buf, &len);
    Importer importer(session.db(), report);
    std::string error;
    EXPECT_TRUE(importer.import_text(file, text, error)) << error;
    std::fclose(report);
    report_text += std::string(buf, len);
    std::free(buf);
    return importer.stats();
  }

  std::string export_text(Notation n, ExportStats& stats) {
    ExportOptions options;
    options.notation = n;
    return export_tree(session.db(), options, "T", stats);
  }

  std::vector<std::string> rows() { return testing::dump_moves(session.db()); }
};

class RoundTrip : public ::testing::Test {
 protected:
  test::TempCwd cwd_;
  engine::Engine table_engine_;
};

TEST_F(RoundTrip, ImportExportImportKeepsEveryRow) {
  Notebook first("FIRST");
  ImportStats s = first.import(fixture("games.pgn"));
  // The illegal move ends its game's line; the two moves before it are stored.
  EXPECT_EQ(s.games, 8);
  EXPECT_EQ(s.games_skipped, 0);
  EXPECT_EQ(s.lines_stopped, 1);
  EXPECT_NE(first.report_text.find(
                "games.pgn:49: 2. Ke3: not a legal move; 2 moves of this game stored"),
            std::string::npos)
      << first.report_text;
  EXPECT_NE(first.report_text.find("comment cut to 13 lines of 30 characters"), std::string::npos);
  EXPECT_EQ(s.notes_cut, 1);
  // Queen side castling, promotion to a knight and Black's en passant come from descriptive text.
  ImportStats d = first.import(fixture("descriptive.pgn"), "descriptive.pgn");
  EXPECT_EQ(d.games, 2);
  EXPECT_EQ(d.games_skipped, 0) << first.report_text;

  ExportStats es;
  std::string exported = first.export_text(Notation::kAlgebraic, es);
  EXPECT_TRUE(es.refused.empty());
  EXPECT_GE(es.transpositions, 1);
  EXPECT_NE(exported.find(kTranspositionMark), std::string::npos);

  Notebook second("SECOND");
  ImportStats s2 = second.import(exported, "export.pgn");
  EXPECT_EQ(s2.games_skipped, 0) << second.report_text;
  EXPECT_EQ(s2.moves_stored, s.moves_stored + d.moves_stored);
  EXPECT_EQ(s2.notes_written, s.notes_written + d.notes_written);
  EXPECT_EQ(second.rows(), first.rows());

  // The descriptive export reads back into the same rows too.
  std::string descriptive = first.export_text(Notation::kDescriptive, es);
  Notebook third("THIRD");
  third.import(descriptive, "export-desc.pgn");
  EXPECT_EQ(third.rows(), first.rows());
}

// A present move keeps its row and its note; a new comment on it is joined after the note, once.
TEST_F(RoundTrip, PresentMovesKeepTheirNotesAndJoinNewComments) {
  Notebook nb("NOTES");
  ImportStats a = nb.import("1. e4 {First words.} e5 2. Nf3 *");
  EXPECT_EQ(a.moves_stored, 3);
  EXPECT_EQ(a.notes_written, 1);
  ImportStats b = nb.import("1. e4 {Other words.} e5 {Now a note.} 2. Nc3 *");
  EXPECT_EQ(b.moves_stored, 1);
  EXPECT_EQ(b.moves_present, 2);
  EXPECT_EQ(b.notes_written, 1);
  EXPECT_EQ(b.notes_joined, 1);
  ExportStats es;
  std::string text = nb.export_text(Notation::kAlgebraic, es);
  EXPECT_NE(text.find("1. e4 {First words. Other words.} 1... e5 {Now a note.}"),
            std::string::npos)
      << text;
  // The same comments again add nothing.
  ImportStats c = nb.import("1. e4 {Other words.} e5 {Now a note.} *");
  EXPECT_EQ(c.notes_joined, 0);
  EXPECT_EQ(c.comments_present, 2);
  EXPECT_EQ(nb.export_text(Notation::kAlgebraic, es), text);
}

// A joined note stops at the note's 13 lines of 30 characters: the overflow is cut and counted.
TEST_F(RoundTrip, AJoinedNoteIsCutAtTheNotesSize) {
  Notebook nb("FULL");
  std::string long_words;
  for (int i = 0; i < 48; ++i) long_words += "word" + std::to_string(i) + " ";  // 12 lines
  EXPECT_EQ(nb.import("1. d4 {" + long_words + "} *").notes_cut, 0);
  ImportStats b = nb.import("1. d4 {and one more thing, and one more thing, and one more thing, "
                            "and one more thing} *");
  EXPECT_EQ(b.notes_joined, 1);
  EXPECT_EQ(b.notes_join_cut, 1);
  EXPECT_NE(import_summary(b).find("1 comments joined to the note the move had, 1 of them cut"),
            std::string::npos)
      << import_summary(b);
}

// Notes are given to their moves when a batch of games is committed. Games spread over three
// batches, whose moves and comments repeat within and across batches, give the same rows and notes
// as the same games imported one file each (a commit after every game), and the same counts.
TEST_F(RoundTrip, NotesGivenInBatchesAsGameByGame) {
  const char* const seconds[] = {"Nf3", "Nc3", "Bc4", "d4", "f4", "Qh5", "Ne2"};
  std::vector<std::string> games;
  for (int i = 0; i < 2 * Importer::kGamesPerCommit + 30; ++i) {
    const std::string second = seconds[(i * 3 + i / 7) % 7];
    games.push_back("[Event \"" + std::to_string(i) + "\"]\n1. e4 {king pawn " +
                    std::to_string(i) + "} e5 2. " + second + " {" + second + " in game " +
                    std::to_string(i) + "} *\n\n");
  }
  std::string all;
  for (const std::string& g : games) all += g;
  Notebook batched("BATCHED");
  const ImportStats b = batched.import(all);
  Notebook single("SINGLE");
  ImportStats s;
  for (const std::string& g : games) {
    const ImportStats one = single.import(g);
    s.notes_written += one.notes_written;
    s.comments_unused += one.comments_unused;
    s.moves_stored += one.moves_stored;
  }
  EXPECT_EQ(b.moves_stored, 9);  // e4, e5 and the seven second moves
  EXPECT_EQ(b.moves_stored, s.moves_stored);
  EXPECT_EQ(b.notes_written, 8);
  EXPECT_EQ(b.notes_written, s.notes_written);
  EXPECT_EQ(b.comments_unused, s.comments_unused);
  EXPECT_EQ(batched.rows(), single.rows());
  bool first_kept = false;
  for (const std::string& row : batched.rows())
    first_kept = first_kept || row.find("|king pawn 0 king pawn 1") != std::string::npos;
  EXPECT_TRUE(first_kept);
}

// Result entries and lines the program can store but the full rules refuse.
TEST_F(RoundTrip, ResultEntriesAndRefusedMoves) {
  Notebook nb("RESULTS");
  nb.import("1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# {[result CHECKMATE]} *");
  ExportStats es;
  std::string text = nb.export_text(Notation::kAlgebraic, es);
  EXPECT_NE(text.find("4. Qxf7# {[result CHECKMATE]}"), std::string::npos) << text;
  EXPECT_EQ(es.results, 1);

  // A bracketed part that is no result word stays in the note.
  nb.import("1. d4 {[result NOTHING] kept} *");
  text = nb.export_text(Notation::kAlgebraic, es);
  EXPECT_NE(text.find("{[result NOTHING] kept}"), std::string::npos) << text;

  // Black's king walks into the mate, as the screens let a user store it: the full rules
  // refuse it, so the standard export leaves it out and the descriptive one keeps it.
  ReadPoint at = testing::play_line("e4 e5 Qh5 Nc6 Bc4 Nf6 Qxf7#");
  chess::MoveRecord list[2];
  chess::GameState g = game_state_at(at, list);
  notation::Workspace ws;
  notation::set_typed_text(ws, "K-K2");
  ASSERT_EQ(notation::read_move_text(g, ws), notation::EntryVerdict::kAccepted);
  chess::MoveRecord rec;
  chess::clear_record(rec);
  notation::fill_move_record(g, ws, rec);
  notation::WRITEALG(g, ws, rec);
  ASSERT_EQ(movedb::ADDAMOVE(nb.session.db(), rec), 0);
  ExportStats standard, descriptive;
  text = nb.export_text(Notation::kAlgebraic, standard);
  ASSERT_EQ(standard.refused.size(), 1u);
  EXPECT_EQ(standard.refused[0].move, "Ke7 (K-K2)");
  EXPECT_EQ(standard.refused[0].fen,
            "r1bqkb1r/pppp1Qpp/2n2n2/4p3/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - 0 1");
  EXPECT_EQ(text.find("Ke7"), std::string::npos) << text;
  text = nb.export_text(Notation::kDescriptive, descriptive);
  EXPECT_TRUE(descriptive.refused.empty());
  for (char& c : text) c = c == '\n' ? ' ' : c;
  EXPECT_NE(text.find("4. QxBP mate {[result CHECKMATE]} 4... K-K2"), std::string::npos) << text;
}

TEST_F(RoundTrip, MissingAndDamagedDatabases) {
  {
    DbSession s(table_engine_);
    std::string error;
    EXPECT_FALSE(s.open("NONE", false, error));
    EXPECT_EQ(error, "no database NONE (NONE.DBF not found)");
  }
  {
    Notebook nb("BROKEN");
    nb.import("1. e4 *");
  }
  cwd_.write("BROKEN.DBF", "this is not a table");
  DbSession s(table_engine_);
  std::string error;
  EXPECT_FALSE(s.open("BROKEN", false, error));
  EXPECT_EQ(error.rfind("cannot open database BROKEN: engine error", 0), 0u) << error;
}

// After a power cut the notebook's last changes may be in its tables' journals only; an export
// taken before the program opens the notebook again reads them too, and leaves the notebook
// (journals included) as it found it.
TEST_F(RoundTrip, AnExportReadsWhatOnlyTheJournalsHold) {
  {
    Notebook nb("CUT");
    nb.import("1. e4 e5 *");
  }
  {
    test::FaultyFileSystem files;
    Notebook nb("CUT", files);
    nb.import("1. d4 {queen pawn} d5 *");
    files.lose_power();
  }
  ASSERT_TRUE(std::filesystem::exists("CUT.DBF.journal"));
  const std::string table = file_bytes("CUT.DBF");
  DbSession copy(table_engine_);
  std::string error;
  ASSERT_TRUE(copy.open_copy("CUT", error)) << error;
  ExportStats es;
  ExportOptions options;
  const std::string text = testing::move_texts(export_tree(copy.db(), options, "T", es));
  EXPECT_NE(text.find("1. e4"), std::string::npos) << text;
  EXPECT_NE(text.find("(1. d4 {queen pawn} 1... d5)"), std::string::npos) << text;
  ASSERT_TRUE(copy.close(error)) << error;
  EXPECT_TRUE(std::filesystem::exists("CUT.DBF.journal"));
  EXPECT_EQ(file_bytes("CUT.DBF"), table);
}

// Damaged games: what is stored of each, and the report line that says what was not.
TEST_F(RoundTrip, DamagedGamesStoreTheirGoodMoves) {
  struct Case {
    const char* name;
    const char* text;
    const char* stored;  // the export's move text
    const char* report;
  } cases[] = {
      {"illegal move at ply 1", "1. Ke2 e5 *", "*", "x.pgn:1: 1. Ke2: not a legal move; 0 moves"},
      {"illegal move mid-game", "1. d4 d5 2. c4 e6\n3. Qe5 Nf6 4. Nc3 *", "1. d4 d5 2. c4 e6 *",
       "x.pgn:2: 3. Qe5: not a legal move; 4 moves of this game stored"},
      {"illegal move in a variation", "1. e4 (1. d4 Qxh7 2. c4) 1... e5 2. Nf3 *",
       "1. e4 (1. d4) 1... e5 2. Nf3 *", "x.pgn:1: 1... Qxh7: not a legal move; 4 moves"},
      {"its variations still stored", "1. e4 e5 2. Ke3 (2. Nf3 Nc6) 2... Qh4 *",
       "1. e4 e5 2. Nf3 Nc6 *", "x.pgn:1: 2. Ke3: not a legal move; 4 moves"},
      {"null move", "1. Nf3 (1. g3 -- 2. Bg2) 1... d5 *", "1. Nf3 (1. g3) 1... d5 *",
       "x.pgn:1: 1... --: a null move ends its line; 3 moves"},
      {"FEN start", "[SetUp \"1\"]\n[FEN \"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 30\"]\n\n30. exd6 Kd7 *",
       "* | 1. exd6 Kd7 *", nullptr},
      {"unterminated comment", "1. e4 e5 2. Nf3 {never\nclosed\n", "1. e4 e5 2. Nf3 *",
       "x.pgn:1: comment is not closed: the rest of the game is skipped; 3 moves"},
      {"missing result", "1. e4 e5 2. Nf3", "1. e4 e5 2. Nf3 *", nullptr},
      {"unreadable text", "1. e4 e5 2. Xyz9 Nc6 *", "1. e4 e5 *", "x.pgn:1: 2. Xyz9: not a move; 2 moves"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Notebook nb("DAMAGED" + std::to_string(n++));
    ImportStats s = nb.import(c.text, "x.pgn");
    EXPECT_EQ(s.games, 1);
    EXPECT_EQ(s.games_skipped, 0);
    EXPECT_EQ(s.moves_lost(), c.report != nullptr);
    if (c.report) {
      EXPECT_NE(nb.report_text.find(c.report), std::string::npos) << nb.report_text;
    }
    ExportStats es;
    EXPECT_EQ(testing::move_texts(nb.export_text(Notation::kAlgebraic, es)), c.stored);
  }
}

// Export's main line at each position is the move stored first, its variations in the order
// they were stored; key order on request. Import stores a file's main line first.
TEST_F(RoundTrip, ExportKeepsTheStoredOrder) {
  Notebook nb("ORDER");
  const std::string text =
      "1. e4 (1. c4 e5) (1. a4) 1... e5 2. Nf3 Nc6 3. Bb5 a6 (3... Nf6 4. O-O) 4. Ba4 *";
  nb.import(text);
  nb.import("1. h4 *");
  ExportStats es;
  EXPECT_EQ(testing::move_texts(nb.export_text(Notation::kAlgebraic, es)),
            "1. e4 (1. c4 e5) (1. a4) (1. h4) 1... e5 2. Nf3 Nc6 3. Bb5 a6 (3... Nf6 4. O-O) 4. Ba4 *");
  ExportOptions by_key;
  by_key.order = movedb::MoveOrder::kKey;
  EXPECT_EQ(testing::move_texts(export_tree(nb.session.db(), by_key, "T", es)),
            "1. a4 (1. c4 e5) (1. e4 e5 2. Nf3 Nc6 3. Bb5 Nf6 (3... a6 4. Ba4) 4. O-O) (1. h4) *");
}

// A variation that reaches a main-line position first in the file does not take the main
// line's place there: the main line is stored and expanded first.
TEST_F(RoundTrip, TranspositionKeepsTheMainLine) {
  Notebook nb("TRANS");
  nb.import("1. d4 (1. Nf3 Nf6 2. d4 d5 3. c4) 1... Nf6 2. Nf3 d5 3. Bf4 *");
  ExportStats es;
  EXPECT_EQ(testing::move_texts(nb.export_text(Notation::kAlgebraic, es)),
            "1. d4 (1. Nf3 Nf6 2. d4 {[transposition: continued elsewhere]}) 1... Nf6 2. Nf3 d5 "
            "3. Bf4 (3. c4) *");
}

// Glyphs go into the note as words and come back as NAGs; commands are counted, not stored,
// unless kept; text is stored in code page 437, unmappable characters counted.
TEST_F(RoundTrip, AnnotationsCommandsAndAccents) {
  Notebook nb("NOTES");
  ImportStats s = nb.import(
      "[Event \"x\"]\n[White \"R\xC3\xA9ti\"]\n\n1. e4! {[%eval 0.3] [%clk 0:03:00] Caf\xC3\xA9 "
      "\xE2\x80\x93 na\xC3\xAFve \xC5\x81} 1... e5 $2 $16 2. Nf3 $22 {B\xE9la} (2. f4 {[%clk 0:02:00]}) 1-0");
  EXPECT_EQ(s.tags, 2);
  EXPECT_EQ(s.results, 1);
  EXPECT_EQ(s.commands["%clk"], 2);
  EXPECT_EQ(s.commands["%eval"], 1);
  EXPECT_EQ(s.characters_replaced, 1);  // the letter; the dash is a hyphen
  const std::string summary = import_summary(s);
  EXPECT_NE(summary.find("not kept (no place in a notebook): 2 tags, 1 game results, "
                         "2 [%clk] commands, 1 [%eval] commands\n"),
            std::string::npos) << summary;
  ExportStats es;
  EXPECT_EQ(testing::move_texts(nb.export_text(Notation::kAlgebraic, es)),
            "1. e4 $1 {Caf\xC3\xA9 - na\xC3\xAFve ?} 1... e5 $2 $16 2. Nf3 $22 {B\xC3\xA9la} (2. f4) *");
  // The note holds the glyph words and code page 437.
  chess::MoveRecord e5 = testing::stored_move(nb.session.db(), "e4", "e5");
  movedb::Note note;
  movedb::LOADNOTE(nb.session.db(), e5, note);
  EXPECT_EQ(note.line(0), "? +/-" + std::string(25, ' '));

  Notebook kept("KEPT");
  Importer importer(kept.session.db(), stderr, ReadOptions{true});
  std::string error;
  ASSERT_TRUE(importer.import_text("k.pgn", "1. e4 {[%clk 0:03:00] fast} *", error));
  EXPECT_TRUE(importer.stats().commands.empty());
  EXPECT_EQ(testing::move_texts(kept.export_text(Notation::kAlgebraic, es)), "1. e4 {[%clk 0:03:00] fast} *");
}

// Every NAG $1-$255 survives import and export: 255 games, each a different first move pair
// with the glyph on Black's move, read back from the export move by move.
TEST_F(RoundTrip, EveryNagComesBack) {
  const char* white[] = {"a3", "a4", "b3", "b4", "c3", "c4", "d3", "d4", "e3", "e4",
                         "f3", "f4", "g3", "g4", "h3", "h4", "Na3", "Nc3", "Nf3", "Nh3"};
  const char* black[] = {"a6", "a5", "b6", "b5", "c6", "c5", "d6", "d5", "e6", "e5",
                         "f6", "f5", "g6", "g5", "h6", "h5", "Na6", "Nc6", "Nf6", "Nh6"};
  std::map<std::string, int> want;  // "e4 e5" -> its NAG
  std::string games;
  for (int nag = 1; nag <= 255; ++nag) {
    const std::string pair = std::string(white[(nag - 1) / 20]) + " " + black[(nag - 1) % 20];
    want[pair] = nag;
    games += "[Event \"" + std::to_string(nag) + "\"]\n\n1. " + pair + " $" +
             std::to_string(nag) + " *\n\n";
  }
  Notebook nb("NAGS");
  ImportStats s = nb.import(games);
  EXPECT_EQ(s.games, 255);
  EXPECT_EQ(s.characters_replaced, 0);
  ExportStats es;
  const std::string text = nb.export_text(Notation::kAlgebraic, es);
  // The exported tree: each Black first move with the NAGs written after it.
  std::map<std::string, int> got;
  PgnReader reader(text);
  PgnGame game;
  PgnError error;
  ASSERT_EQ(reader.next(game, error), 1) << error.message;
  // A line from the start ("" before it) opens with White's move; a line with White's move
  // before it opens with Black's.
  std::vector<std::pair<const PgnLine*, std::string>> todo{{&game.main, ""}};
  while (!todo.empty()) {
    const auto [line, before] = todo.back();
    todo.pop_back();
    size_t black_at = 0;
    std::string white_move = before;
    if (before.empty()) {
      ASSERT_FALSE(line->moves.empty());
      white_move = line->moves[0].text;
      for (const PgnLine& v : line->moves[0].variations) todo.push_back({&v, ""});
      black_at = 1;
    }
    ASSERT_GT(line->moves.size(), black_at) << white_move;
    const PgnMove& m = line->moves[black_at];
    for (const PgnLine& v : m.variations) todo.push_back({&v, white_move});
    ASSERT_EQ(m.nags.size(), 1u) << white_move << " " << m.text;
    got[white_move + " " + m.text] = m.nags[0];
  }
  EXPECT_EQ(got, want);
}

// The summary names each ambiguous move the rest of its line settled, with its line; a comment
// before a line's first move is that move's note, before its own comment.
TEST_F(RoundTrip, SettledMovesAndLeadCommentsInTheSummary) {
  Notebook nb("SETTLE");
  ImportStats s = nb.import("{Queen's pawn} 1. d4 {solid} d5 2. Nf3 Nf6\n3. Nd2 e6 4. Nc3 *\n");
  EXPECT_FALSE(s.moves_lost());
  EXPECT_EQ(s.moves_stored, 7);
  EXPECT_EQ(s.lead_comments, 0);
  const std::string summary = import_summary(s);
  EXPECT_NE(summary.find("1 ambiguous moves read as the only one that lets the rest of their "
                         "line be played:\n  games.pgn:2: 3. Nd2 read as Nfd2 (KN-Q2)\n"),
            std::string::npos)
      << summary;
  EXPECT_NE(nb.report_text.find("games.pgn:2: 3. Nd2: ambiguous as written; read as Nfd2"),
            std::string::npos)
      << nb.report_text;
  ExportStats es;
  EXPECT_EQ(testing::move_texts(nb.export_text(Notation::kAlgebraic, es)),
            "1. d4 {Queen's pawn solid} 1... d5 2. Nf3 Nf6 3. Nfd2 e6 4. Nc3 *");
}

// A set-up game comes back with the castling rights its stored moves use: the notebook keeps
// none, so a right no stored move uses is not claimed ("-" stays "-").
TEST_F(RoundTrip, SetUpGamesKeepTheirCastling) {
  struct Case {
    const char* name;
    const char* fen;
    const char* moves;
    const char* exported;  // the FEN tag written
  } cases[] = {
      {"no rights", "r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", "1. Kd1 Kd8 *",
       "r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1"},
      {"rights not used", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "1. Kd1 Kd8 *",
       "r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1"},
      {"castling on both sides", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "1. O-O O-O-O *",
       "r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1"},
      {"long castling in a variation", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
       "1... Kf8 (1... O-O-O) 2. Kd1 *", "r3k2r/8/8/8/8/8/8/R3K2R b q - 0 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Notebook nb(std::string("FEN") + std::to_string(&c - cases));
    nb.import(std::string("[SetUp \"1\"]\n[FEN \"") + c.fen + "\"]\n\n" + c.moves + "\n");
    ExportStats es;
    const std::string text = nb.export_text(Notation::kAlgebraic, es);
    EXPECT_NE(text.find(std::string("[FEN \"") + c.exported + "\"]"), std::string::npos) << text;
    EXPECT_TRUE(es.refused.empty());
  }
}

// 7,000 nested variations: import and convert report the game as malformed, without
// running out of stack; 1,000 levels are read.
TEST_F(RoundTrip, DeepNestingEndsCleanly) {
  auto nested = [](int depth) {
    std::string t = "[Event \"deep\"]\n\n1. e4 ";
    for (int i = 0; i < depth; ++i) t += "(1. d4 ";
    return t + std::string(static_cast<size_t>(depth), ')') + " *\n";
  };
  Notebook nb("DEEP");
  ImportStats s = nb.import(nested(7000), "deep.pgn");
  EXPECT_EQ(s.games_skipped, 1);
  EXPECT_NE(nb.report_text.find("deep.pgn:3: game skipped: variations nested deeper than 1000 levels"),
            std::string::npos) << nb.report_text;
  ConvertStats cs;
  std::FILE* sink = std::fopen("/dev/null", "w");
  EXPECT_EQ(convert_text("deep.pgn", nested(7000), Notation::kAlgebraic, sink, cs), "");
  EXPECT_EQ(cs.games_skipped, 1);
  s = nb.import(nested(1000), "ok.pgn");
  EXPECT_EQ(s.games, 1);
  EXPECT_EQ(s.moves_stored, 2);
  ConvertStats ok;
  EXPECT_NE(convert_text("ok.pgn", nested(1000), Notation::kDescriptive, sink, ok), "");
  std::fclose(sink);
  EXPECT_EQ(ok.games, 1);
}

// Hostile input costs a bounded amount: a game past a limit is refused with one line naming its
// number and first line, the games after it are stored, and no report line echoes more than a
// short excerpt of the input.
TEST_F(RoundTrip, HostileGamesAreRefusedInOneShortLine) {
  std::string long_game = "[Event \"long\"]\n\n";
  for (int i = 0; i < 3000; ++i) long_game += "Nf3 Nf6 Ng1 Ng8\n";
  std::string many_tags;
  for (int i = 0; i < 5000; ++i) many_tags += "[T" + std::to_string(i) + " \"v\"]\n";
  const std::string garbage(1 << 20, 'x');
  const std::string cut = std::string(60, 'x') + "...";
  struct Case {
    const char* name;
    std::string game;    // the second game of three
    long skipped;        // games skipped
    long moves;          // moves stored of the three games
    std::string report;  // a line of the report
  } cases[] = {
      {"a game of 12,000 moves", long_game + "*", 1, 4,
       "h.pgn:5: game 2 skipped: more than 10000 moves in its main line and variations together\n"},
      {"5,000 tags", many_tags + "\n1. e4 *", 1, 4,
       "h.pgn:5: game 2 skipped: more than 256 tags\n"},
      {"a tag a megabyte long", "[Event \"" + garbage + "\"]\n\n1. e4 *", 1, 4,
       "h.pgn:5: game 2 skipped: tag Event is longer than 1000 characters\n"},
      {"a megabyte of garbage for a move", "1. e4 " + garbage + " *", 0, 5,
       "h.pgn:5: 1... " + cut + ": not a move; 1 moves of this game stored\n"},
      {"a FEN tag of garbage", "[SetUp \"1\"]\n[FEN \"" + std::string(900, 'x') + "\"]\n\n1. e4 *",
       1, 4, "h.pgn:5: game skipped: FEN \"" + cut + "\" is not a position\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "H" + std::to_string(&c - cases);
    Notebook nb(name);
    const ImportStats s = nb.import(
        "[Event \"one\"]\n\n1. d4 d5 *\n\n" + c.game + "\n\n[Event \"three\"]\n\n1. c4 c5 *\n",
        "h.pgn");
    EXPECT_EQ(s.games_skipped, c.skipped);
    EXPECT_EQ(s.moves_stored, c.moves);
    EXPECT_NE(nb.report_text.find("kly-pgn: " + c.report), std::string::npos) << nb.report_text;
    EXPECT_LT(nb.report_text.size(), 400u);
  }
}

}  // namespace
}  // namespace kly::exchange
