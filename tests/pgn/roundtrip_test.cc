// Import into a database, export, import the export into another database: both hold the same
// rows. Also what import leaves alone (present moves, their notes, malformed games) and what a
// missing or damaged database gives.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "movedb/moves_store.h"
#include "notation/move_entry.h"
#include "notation/write_alg.h"
#include "pgn/converter.h"
#include "pgn/exporter.h"
#include "pgn/importer.h"
#include "pgn/pgn_fixture.h"
#include "support/temp_cwd.h"

namespace kly::pgn {
namespace {

std::string fixture(const char* name) {
  std::ifstream in(std::string(KLY_SOURCE_DIR) + "/tests/pgn/data/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Opens (creating) a database in the current folder and imports the texts into it.
struct Notebook {
  DbSession session;
  std::string report_text;

  explicit Notebook(const std::string& name) {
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

TEST_F(RoundTrip, PresentMovesAndTheirNotesAreKept) {
  Notebook nb("NOTES");
  ImportStats a = nb.import("1. e4 {First words.} e5 2. Nf3 *");
  EXPECT_EQ(a.moves_stored, 3);
  EXPECT_EQ(a.notes_written, 1);
  ImportStats b = nb.import("1. e4 {Other words.} e5 {Now a note.} 2. Nc3 *");
  EXPECT_EQ(b.moves_stored, 1);
  EXPECT_EQ(b.moves_present, 2);
  EXPECT_EQ(b.notes_written, 1);
  ExportStats es;
  std::string text = nb.export_text(Notation::kAlgebraic, es);
  EXPECT_NE(text.find("1. e4 {First words.} 1... e5 {Now a note.}"), std::string::npos) << text;
  EXPECT_EQ(text.find("Other words"), std::string::npos);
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
    DbSession s;
    std::string error;
    EXPECT_FALSE(s.open("NONE", false, error));
    EXPECT_EQ(error, "no database NONE (NONE.DBF not found)");
  }
  {
    Notebook nb("BROKEN");
    nb.import("1. e4 *");
  }
  cwd_.write("BROKEN.DBF", "this is not a table");
  DbSession s;
  std::string error;
  EXPECT_FALSE(s.open("BROKEN", false, error));
  EXPECT_EQ(error.rfind("cannot open database BROKEN: engine error", 0), 0u) << error;
}

// Converting to descriptive and back gives the same moves, variations and comments.
TEST(Convert, DescriptiveAndBack) {
  std::string games = fixture("games.pgn");
  ConvertStats s1, s2, s3;
  std::FILE* sink = std::fopen("/dev/null", "w");
  std::string desc = convert_text("games.pgn", games, Notation::kDescriptive, sink, s1);
  std::string back = convert_text("desc.pgn", desc, Notation::kAlgebraic, sink, s2);
  std::string again = convert_text("back.pgn", back, Notation::kAlgebraic, sink, s3);
  std::fclose(sink);
  EXPECT_EQ(s1.games, 8);
  EXPECT_EQ(s1.games_skipped, 0);
  EXPECT_EQ(s1.lines_stopped, 1);  // the illegal move: the game is written up to it
  EXPECT_EQ(s2.games, 8);
  EXPECT_EQ(s2.games_skipped, 0);
  EXPECT_EQ(back, again);
  EXPECT_NE(desc.find("1. P-K4 N-KB3 2. P-K5 P-Q4 3. PxP e.p."), std::string::npos) << desc;
  EXPECT_NE(back.find("1. e4 Nf6 2. e5 d5 3. exd6 e5 4. dxc7 Nc6 5. cxd8=N"), std::string::npos);
  EXPECT_NE(back.find("4. Ne2 Nf6"), std::string::npos);
  EXPECT_NE(back.find("[Event \"Descriptive\"]\n[Result \"*\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. b4"),
            std::string::npos);
  // Every move of the algebraic original reads back the same through the descriptive text.
  std::string original_again = convert_text("games.pgn", games, Notation::kAlgebraic, std::fopen("/dev/null", "w"), s3);
  EXPECT_EQ(back, original_again);
}

}  // namespace
}  // namespace kly::pgn
