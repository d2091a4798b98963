// What a failing disk leaves in a notebook. Every routine that stores a change (MAKEDB, ADDAMOVE,
// DELALT, SAVENOTE, a branch deleted and its deletion undone, CLOSEDB, the mends at open of a
// notebook a stopped program left -- the table's
// count and cut record, the index rebuilt with the old one kept, the journals replayed -- the
// opening of a cleanly or an uncleanly closed notebook, and an import of game files, with and
// without keeping its games) is run once on a healthy file system
// to count its file calls and to learn what the notebook holds after it; then once for every
// call N of every kind, with that call failing in each way a disk fails (a write: no space, an
// I/O error, a short write, a power loss; a sync: no space, an I/O error, a power loss; any other
// call: an I/O error, a power loss). After each run:
//   - the routine reported the failure (its error line, its result or its message), or finished;
//     an engine error that no routine caught reached the main boundary, which ends the program;
//   - the notebook opens again, and both index checks find nothing;
//   - it holds what it held before or what the healthy run left (a failed change whole or
//     absent; for an import, whole games), and exactly the latter when the routine said it was
//     done; so a note whose save failed keeps its earlier text and no other note is touched.
// And once more with the power gone the moment the routine reports it is done: what it reported
// done is all there (a change whose bytes or names were not yet synced would be lost). Each way a
// journal begins a new round (the table synced itself and the journal's header rewritten, which
// may fail) -- the close of a session that committed a move, a move that fills the journal, a
// batch commit too large for it -- runs twice more, followed by a stop and by a power cut
// whatever it reported: a journal whose round could not begin must not replay older bytes
// afterwards.
// Every case starts from a copy of fixtures built once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

#include "engine/table_format.h"
#include "exchange/importer.h"
#include "exchange/lookup.h"
#include "movedb/games_files.h"
#include "movedb/batch.h"
#include "movedb/branch.h"
#include "movedb/change_log.h"
#include "movedb/database_open.h"
#include "movedb/index_mend.h"
#include "movedb/main_line.h"
#include "movedb/stored_positions.h"
#include "movedb/training_cards.h"
#include "movedb/movedb_fixture.h"
#include "support/faulty_file_system.h"

namespace kly::faults {
namespace {

namespace fs = std::filesystem;
using movedb::testing::move_on;
using movedb::testing::RecordedMessages;
using test::Fault;
using test::FaultyFileSystem;
using test::FileCall;

const char* const kFiles[] = {"GAMES.DBF", "GAMES.NDX", "GAMES.TXT", "GAMES.NTX"};

// Two games for the import: the second shares its first move with the first.
const char* const kGames =
    "[Event \"one\"]\n\n1. e4 e5 {the open game} 2. Nf3 Nc6 *\n\n"
    "[Event \"two\"]\n\n1. e4 c5 {the Sicilian} 2. Nf3 d6 *\n";

// One program's hold on the notebook GAMES in the current folder, through its own table engine
// on the file system given (which must outlive it).
struct Notebook {
  explicit Notebook(engine::FileSystem& files = engine::posix_file_system())
      : table_engine(files), db(table_engine, messages) {
    game.moves = moves;
    game.alternates = alternates;
    for (chess::MoveRecord& r : moves) chess::clear_record(r);
    for (chess::MoveRecord& r : alternates) chess::clear_record(r);
    chess::board_from_string(game.board, chess::kInitialBoardString);
    db.paths = movedb::database_paths("GAMES");
  }
  ~Notebook() { movedb::close_database(db); }
  bool open(bool create = false) {
    return movedb::open_database(db, game, create, &error) == movedb::OpenResult::kOpen;
  }
  chess::MoveRecord& alternate(const char* src, const char* dst) {
    const int n = movedb::SCANALTS(db, game);
    for (int i = 0; i < n; ++i) {
      chess::MoveRecord& a = alternates[i];
      if (a.src == movedb::testing::sq(src) && a.dst == movedb::testing::sq(dst)) return a;
    }
    ADD_FAILURE() << "no stored move " << src << "-" << dst;
    return alternates[0];
  }
  void write_note(std::initializer_list<const char*> lines) {
    note.clear();
    int i = 0;
    for (const char* l : lines) note.set_line(i++, l);
  }

  engine::Engine table_engine;
  RecordedMessages messages;
  movedb::Database db;
  std::optional<movedb::Batch> batch;  // while set, changes stay in the engine's caches
  movedb::Note note;                   // the note SAVENOTE writes
  chess::MoveRecord moves[chess::kMoveListSize];
  chess::MoveRecord alternates[chess::kAlternatesSize];
  chess::GameState game;
  movedb::DbError error;
  chess::MoveRecord target{};  // the move a routine works on, chosen before its window
  std::optional<movedb::TrainingCards> cards;  // the training table, closed before the notebook
};

// A move record of the start position with both notations.
chess::MoveRecord start_move(Notebook& nb, const char* from, const char* to, const char* dn,
                             const char* an) {
  chess::MoveRecord r = move_on(nb.game, from, to);
  chess::set_field(r.DN, 10, dn);
  chess::set_field(r.AN, 6, an);
  return r;
}

// The notebook's stored moves and notes as sorted lines (free rows and the header rows left
// out), with a line per position giving the order its moves were stored in (its main line
// first), or "absent" when there is no moves table; fails the test when it does not open or when
// an index check finds anything.
std::string contents() {
  Notebook nb;
  if (!movedb::moves_file_exists(nb.db.engine, nb.db.paths)) return "absent";
  if (!nb.open()) {
    ADD_FAILURE() << "the notebook does not open: " << movedb::describe(nb.error);
    return "unreadable";
  }
  std::vector<std::string> lines;
  std::map<std::string, std::string> order;  // position key: "SRC-DST " of its rows, record order
  for (const auto& r : movedb::testing::table_rows(*nb.db.moves, false)) {
    if (r.text[0] == '~' || r.text[0] == ' ') continue;
    lines.push_back("move " + r.text);
    order[r.text.substr(0, 66)] += r.text.substr(66, 2) + "-" + r.text.substr(69, 2) + " ";
  }
  for (const auto& [key, moves] : order) lines.push_back("order " + key + " " + moves);
  for (const auto& r : movedb::testing::table_rows(*nb.db.notes, false))
    if (r.text[0] != '~' && r.text.compare(0, 5, "00000") != 0) lines.push_back("note " + r.text);
  // The kept games, each with its moves in the tree.
  if (movedb::GamesFiles::exist(nb.db.engine, nb.db.paths)) {
    movedb::GamesFiles games(nb.db.engine, nb.messages);
    EXPECT_TRUE(movedb::guarded(
        nb.db,
        [&] {
          games.open(nb.db.paths, false);
          for (uint32_t id = 1; id <= games.count(); ++id) {
            movedb::KeptGame g;
            std::string problem;
            EXPECT_TRUE(games.read(id, g, problem)) << problem;
            std::string line = "game";
            for (const auto& [name, value] : g.tags) line += " " + name + "=" + value;
            chess::Position pos = g.start;
            for (const chess::Move& m : g.moves) {
              const std::string san = chess::san_text(pos, m);
              line += " " + san;
              bool in_tree = false;
              for (const auto& stored : exchange::lookup_position(nb.db, pos, {}, 0).moves)
                in_tree = in_tree || stored.algebraic == san;
              EXPECT_TRUE(in_tree) << "a kept game's move is not in the tree: " << line;
              chess::play(pos, m);
            }
            lines.push_back(line);
          }
          games.close();
        },
        nullptr))
        << "the games files do not open";
  }
  // The training table beside the notebook, when there is one: its cards.
  const bool training = movedb::training_table_exists(nb.db);
  if (training) {
    movedb::TrainingCards cards(nb.db);
    movedb::DbError error;
    EXPECT_TRUE(movedb::guarded(nb.db, [&] {
      cards.open();
      for (const movedb::Card& c : cards.all()) {
        char text[96];
        std::snprintf(text, sizeof text, " %02x-%02x due %d every %d reps %d lapses %d ease %d",
                      c.src, c.dst, static_cast<int>(c.schedule.due), c.schedule.interval,
                      c.schedule.reps, c.schedule.lapses, c.schedule.ease);
        lines.push_back("card " + c.key + text);
      }
      cards.close();
    }, &error)) << "the training table does not open: " << movedb::describe(error);
  }
  EXPECT_TRUE(movedb::close_database(nb.db));
  if (training) {
    std::vector<std::string> problems =
        movedb::index_problems("GAMES.TRN", "GAMES.TRX", movedb::kTrainingTable);
    EXPECT_TRUE(problems.empty()) << "GAMES.TRX: " << problems.front();
  }
  for (const auto& [table, index, def] :
       {std::tuple{"GAMES.DBF", "GAMES.NDX", movedb::kMovesTable},
        std::tuple{"GAMES.TXT", "GAMES.NTX", movedb::kNotesTable}}) {
    std::vector<std::string> problems = movedb::index_problems(table, index, def);
    EXPECT_TRUE(problems.empty()) << index << ": " << problems.front();
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// What a routine told its user.
enum class Outcome {
  kDone,     // reported complete
  kRefused,  // reported failed: the screens' error line, or the open, close or import result
  kSilent,   // a screen routine failed without an error line
  kEnded,    // an engine error reached the program's main boundary
};

struct Routine {
  const char* name;
  const char* fixture;                     // folder of the files it starts from
  bool opens;                              // opened healthy before the counted window
  std::function<void(Notebook&)> prepare;  // healthy work before the window
  std::function<Outcome(Notebook&)> run;   // the counted window
  // A failure may leave any whole part of the change (an import stores move by move and note
  // by note): every stored move of the healthy run or of before, every note whole.
  bool whole_parts = false;
  // An opening: it mends or marks the files but changes no row the program shows (what a
  // healthy open shows before is what it shows after), and it may write nothing at all.
  bool opening = false;
  // The file system gives no second name to a file (as on a FAT disk), so the old index is
  // kept as a copy.
  bool no_links = false;
  // What follows the routine: the program goes on (and closes the notebook), or it stops, or
  // the power goes, whatever the routine reported.
  enum class Then { kGoesOn, kStop, kPowerCut } then = Then::kGoesOn;
  // The prepared work is durable before the window (committed change by change), so the
  // notebook before the routine holds it.
  bool prepared_before = false;
};

// The close of a notebook whose session committed a move: the close syncs each table itself and
// begins a new round of its journal, whose header may fail; then a stop or a power cut.
Routine close_after_a_commit(const char* name, Routine::Then then) {
  Routine r{name, "base", true,
            [](Notebook& nb) {
              chess::MoveRecord c3 = start_move(nb, "b1", "c3", "N-QB3", "Nc3");
              ASSERT_EQ(movedb::ADDAMOVE(nb.db, c3), 0);
            },
            [](Notebook& nb) {
              return movedb::close_database(nb.db) ? Outcome::kDone : Outcome::kRefused;
            }};
  r.then = then;
  return r;
}

// The lines of a contents() text, and its notes grouped by number.
std::set<std::string> lines_of(const std::string& text) {
  std::set<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    out.insert(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}
std::map<std::string, std::set<std::string>> notes_of(const std::set<std::string>& lines) {
  std::map<std::string, std::set<std::string>> out;
  for (const std::string& l : lines)
    if (l.rfind("note ", 0) == 0) out[l.substr(5, 5)].insert(l);
  return out;
}

// True when now holds only moves of before or after (a move stored before its note was given
// a number counts) and every note a move names is there whole, as before or after holds it.
// Rows no move names (a note written but never given to its move, or the rest of a note being
// freed) are left-overs the program never shows; they are not a part of any note.
bool made_of_whole_parts(const std::string& now, const std::string& before,
                         const std::string& after) {
  const std::set<std::string> n = lines_of(now), b = lines_of(before), a = lines_of(after);
  auto move_part = [](const std::string& l) { return l.substr(0, l.size() - 6); };  // no NOTENUM
  std::set<std::string> known;
  for (const std::set<std::string>* side : {&b, &a})
    for (const std::string& l : *side)
      if (l.rfind("move ", 0) == 0) known.insert(move_part(l));
  for (const std::string& l : n)  // a kept game is one of those kept before or after
    if (l.rfind("game", 0) == 0 && b.count(l) == 0 && a.count(l) == 0) return false;
  const auto nn = notes_of(n), nb = notes_of(b), na = notes_of(a);
  for (const std::string& l : n) {
    if (l.rfind("move ", 0) != 0) continue;
    if (known.count(move_part(l)) == 0) return false;
    const std::string number = l.substr(l.size() - 5);
    if (number == "00000") continue;
    const auto in_n = nn.find(number), in_b = nb.find(number), in_a = na.find(number);
    if (in_n == nn.end()) return false;  // names a missing note
    const bool as_before = in_b != nb.end() && in_b->second == in_n->second;
    const bool as_after = in_a != na.end() && in_a->second == in_n->second;
    if (!as_before && !as_after) return false;
  }
  return true;
}

// A screen routine's result: 0 done, else failed, which the user must see as an error line.
Outcome screen_result(const Notebook& nb, int result) {
  if (result == 0) return Outcome::kDone;
  return nb.messages.errors.empty() ? Outcome::kSilent : Outcome::kRefused;
}

// The i-th of 4,032 distinct moves of the start position (any square to any other), stored to
// fill a journal or a large commit.
chess::MoveRecord filler_move(Notebook& nb, int i) {
  const int from = (i / 63) % 64;
  int to = i % 63;
  if (to >= from) ++to;
  auto name = [](int square, char* out) {
    out[0] = static_cast<char>('a' + square % 8);
    out[1] = static_cast<char>('1' + square / 8);
    out[2] = 0;
  };
  char f[3], t[3];
  name(from, f);
  name(to, t);
  return start_move(nb, f, t, "P-K4", "e4");
}

// The round a table's journal is in (its header's bytes 16-23); none without a journal.
std::optional<uint64_t> journal_round(const char* table) {
  std::ifstream in(std::string(table) + ".journal", std::ios::binary);
  uint8_t bytes[8] = {};
  in.seekg(16);
  if (!in.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return std::nullopt;
  uint64_t round = 0;
  for (int i = 7; i >= 0; --i) round = round << 8 | bytes[i];
  return round;
}

// How many moves one session of the base notebook stores, one commit each, until the moves
// table's journal is full and a new round begins (found when the fixtures are built).
int g_moves_to_fill_the_journal = 0;

// Moves stored one by one until the next one fills the journal; the counted window stores that
// one, whose commit syncs the table itself and begins a new round (whose header may fail).
Routine store_into_a_full_journal(const char* name, Routine::Then then) {
  Routine r{name, "base", true,
            [](Notebook& nb) {
              for (int i = 0; i + 1 < g_moves_to_fill_the_journal; ++i) {
                chess::MoveRecord m = filler_move(nb, i);
                ASSERT_EQ(movedb::ADDAMOVE(nb.db, m), 0);
              }
            },
            [](Notebook& nb) {
              chess::MoveRecord m = filler_move(nb, g_moves_to_fill_the_journal - 1);
              return screen_result(nb, movedb::ADDAMOVE(nb.db, m));
            }};
  r.then = then;
  r.prepared_before = true;
  return r;
}

// More moves than a journal entry copies, stored in one batch (as an import stores them): its
// commit puts the records on the disk before the header that counts them, syncs the table
// itself and begins a new round.
constexpr int kMovesOfALargeCommit = 900;

Routine a_large_commit(const char* name, Routine::Then then) {
  Routine r{name, "base", true,
            [](Notebook& nb) {
              nb.batch.emplace(nb.db);
              for (int i = 0; i < kMovesOfALargeCommit; ++i) {
                chess::MoveRecord m = filler_move(nb, i);
                ASSERT_EQ(movedb::ADDAMOVE(nb.db, m), 0);
              }
            },
            [](Notebook& nb) {
              nb.batch->commit();
              nb.batch.reset();
              return Outcome::kDone;
            }};
  r.then = then;
  // The engine's caches wrote part of the batch's rows before the commit; a stop takes in the
  // whole ones past the count, as after a stopped import: every move whole, none torn.
  r.whole_parts = true;
  return r;
}

// The record count in a table file's header, moved by delta.
void move_record_count(const char* table, int delta) {
  std::fstream f(table, std::ios::in | std::ios::out | std::ios::binary);
  uint8_t count[4];
  f.seekg(engine::kOffRecordCount);
  f.read(reinterpret_cast<char*>(count), sizeof count);
  engine::put_le32(count, static_cast<uint32_t>(static_cast<int64_t>(engine::get_le32(count)) + delta));
  f.seekp(engine::kOffRecordCount);
  f.write(reinterpret_cast<const char*>(count), sizeof count);
  ASSERT_TRUE(f.good()) << table;
}

// Builds the fixture folders: "base" (three moves, two notes, closed cleanly), "unclean" (base
// without its clean-close marks, as a kill leaves it), "journaled" (base after a session whose
// move and note only the tables' journals hold, as a power cut leaves it), "stale" (base whose moves index lost step
// with its table, as a stop between their writes leaves it), "stopped" (a stop in the middle of
// storing a move: the record written, the count not, a second record cut short, the index
// behind) and "empty".
void build_fixtures(const fs::path& root) {
  fs::create_directories(root / "base");
  fs::create_directories(root / "empty");
  fs::current_path(root / "base");
  {
    Notebook nb;
    ASSERT_TRUE(nb.open(true));
    chess::MoveRecord e4 = start_move(nb, "e2", "e4", "P-K4", "e4");
    ASSERT_EQ(movedb::ADDAMOVE(nb.db, e4), 0);
    chess::MoveRecord d4 = start_move(nb, "d2", "d4", "P-Q4", "d4");
    ASSERT_EQ(movedb::ADDAMOVE(nb.db, d4), 0);
    chess::MoveRecord nf3 = start_move(nb, "g1", "f3", "N-KB3", "Nf3");
    ASSERT_EQ(movedb::ADDAMOVE(nb.db, nf3), 0);
    nb.write_note({"the king's pawn", "", "open games follow"});
    ASSERT_EQ(movedb::SAVENOTE(nb.db, nb.alternate("e2", "e4"), nb.note), 0);
    nb.write_note({"the queen's pawn"});
    ASSERT_EQ(movedb::SAVENOTE(nb.db, nb.alternate("d2", "d4"), nb.note), 0);
  }
  // How many moves fill the journal of a session of base (on a copy, thrown away).
  fs::create_directories(root / "filling");
  for (const char* f : kFiles) fs::copy_file(root / "base" / f, root / "filling" / f);
  fs::current_path(root / "filling");
  {
    Notebook nb;
    ASSERT_TRUE(nb.open());
    chess::MoveRecord first_move = filler_move(nb, 0);
    ASSERT_EQ(movedb::ADDAMOVE(nb.db, first_move), 0);
    const std::optional<uint64_t> first = journal_round("GAMES.DBF");
    ASSERT_TRUE(first.has_value()) << "the session has a journal";
    int stored = 1;
    while (journal_round("GAMES.DBF") == first) {
      ASSERT_LT(stored, 4000) << "the journal never filled";
      chess::MoveRecord m = filler_move(nb, stored++);
      ASSERT_EQ(movedb::ADDAMOVE(nb.db, m), 0);
    }
    g_moves_to_fill_the_journal = stored;
  }
  fs::current_path(root);
  fs::remove_all(root / "filling");
  fs::create_directories(root / "stale");
  for (const char* f : kFiles) fs::copy_file(root / "base" / f, root / "stale" / f);
  // The stale index: the moves index of the notebook before its last move was stored.
  fs::current_path(root / "stale");
  {
    Notebook nb;
    ASSERT_TRUE(nb.open());
    nb.batch.emplace(nb.db);
    chess::MoveRecord c3 = start_move(nb, "b1", "c3", "N-QB3", "Nc3");
    ASSERT_EQ(movedb::ADDAMOVE(nb.db, c3), 0);
    ASSERT_TRUE(movedb::close_database(nb.db));
  }
  fs::copy_file(root / "base" / "GAMES.NDX", root / "stale" / "GAMES.NDX",
                fs::copy_options::overwrite_existing);
  ASSERT_FALSE(movedb::index_problems("GAMES.DBF", "GAMES.NDX", movedb::kMovesTable).empty());
  fs::create_directories(root / "unclean");
  for (const char* f : kFiles) fs::copy_file(root / "base" / f, root / "unclean" / f);
  // The journaled notebook: a session stored a move and a note on it, then the power went; the
  // tables lost those writes, which only their journals hold.
  fs::create_directories(root / "journaled");
  for (const char* f : kFiles) fs::copy_file(root / "base" / f, root / "journaled" / f);
  fs::current_path(root / "journaled");
  {
    FaultyFileSystem files;
    Notebook nb(files);
    ASSERT_TRUE(nb.open());
    chess::MoveRecord c3 = start_move(nb, "b1", "c3", "N-QB3", "Nc3");
    ASSERT_EQ(movedb::ADDAMOVE(nb.db, c3), 0);
    nb.write_note({"the knight first"});
    ASSERT_EQ(movedb::SAVENOTE(nb.db, nb.alternate("b1", "c3"), nb.note), 0);
    files.lose_power();
  }
  ASSERT_TRUE(fs::exists("GAMES.DBF.journal"));
  ASSERT_TRUE(fs::exists("GAMES.TXT.journal"));
  {
    // Opened (a copy), it holds the move and its note again.
    fs::create_directories(root / "journaled-check");
    for (const auto& f : fs::directory_iterator(root / "journaled"))
      fs::copy_file(f.path(), root / "journaled-check" / f.path().filename());
    fs::current_path(root / "journaled-check");
    const std::string held = contents();
    EXPECT_NE(held.find("N-QB3"), std::string::npos) << held;
    EXPECT_NE(held.find("the knight first"), std::string::npos) << held;
  }
  // The stopped table: the stale folder's last record past the count, 30 bytes of the next
  // record after it.
  fs::create_directories(root / "stopped");
  for (const char* f : kFiles) fs::copy_file(root / "stale" / f, root / "stopped" / f);
  fs::current_path(root / "stopped");
  move_record_count("GAMES.DBF", -1);
  if (::testing::Test::HasFatalFailure()) return;
  {
    std::ofstream cut("GAMES.DBF", std::ios::binary | std::ios::app);
    cut << std::string(30, ' ');
  }
}

// A branch below e4 (1. e4 e5 2. Nf3 stored on top of base, each move committed before the
// window), deleted in the window; or deleted before it and stored again in the window by undoing
// the deletion. Rows are freed and stored again one by one: a failure leaves any of them, each
// move whole with its note.
Routine branch_routine(const char* name, bool undo) {
  auto freed = std::make_shared<std::vector<chess::MoveRecord>>();
  Routine r{name, "base", true,
            [undo, freed](Notebook& nb) {
              chess::board_from_string(nb.game.board,
                                       "rnbqkbnrpppppppp                    P           "
                                       "PPPP PPPRNBQKBNR");
              nb.game.side = chess::kBlack;
              chess::MoveRecord e5 = start_move(nb, "e7", "e5", "P-K4", "e5");
              ASSERT_EQ(movedb::ADDAMOVE(nb.db, e5), 0);
              chess::board_from_string(nb.game.board,
                                       "rnbqkbnrpppp ppp            p       P           "
                                       "PPPP PPPRNBQKBNR");
              nb.game.side = chess::kWhite;
              chess::MoveRecord nf3 = start_move(nb, "g1", "f3", "N-KB3", "Nf3");
              ASSERT_EQ(movedb::ADDAMOVE(nb.db, nf3), 0);
              chess::board_from_string(nb.game.board, chess::kInitialBoardString);
              nb.target = nb.alternate("e2", "e4");
              if (!undo) return;
              const movedb::Branch branch = movedb::branch_of(nb.db, nb.target);
              ASSERT_EQ(branch.moves.size(), 3u);
              freed->assign(branch.moves.rbegin(), branch.moves.rend());
              ASSERT_EQ(movedb::delete_branch(nb.db, branch), 0);
            },
            [undo, freed](Notebook& nb) {
              if (!undo) {
                const movedb::Branch branch = movedb::branch_of(nb.db, nb.target);
                return screen_result(nb, movedb::delete_branch(nb.db, branch));
              }
              movedb::ChangeLog log;
              log.record({"branch", {}, *freed, {}, {}});
              return screen_result(nb, log.undo(nb.db) == "Undone: branch" ? 0 : -1);
            },
            true};
  r.prepared_before = true;
  return r;
}

Outcome open_notebook(Notebook& nb) { return nb.open() ? Outcome::kDone : Outcome::kRefused; }

// A card of the start position with the schedule of a number of right answers.
movedb::Card training_card(Notebook& nb, uint8_t side, int right_answers) {
  movedb::Card c;
  c.key = movedb::position_key(nb.game.board, side);
  c.src = static_cast<uint8_t>(movedb::testing::sq("e2"));
  c.dst = static_cast<uint8_t>(movedb::testing::sq("e4"));
  for (int i = 0; i < right_answers; ++i) c.schedule = movedb::review(c.schedule, 5, 20261214);
  return c;
}

// The drill's writes: the training table opened (made when missing) and one card saved or
// dropped, under the drill's own boundary, whose failure line tells the user.
Outcome training_step(Notebook& nb, const std::function<void(movedb::TrainingCards&)>& work) {
  if (!nb.cards) nb.cards.emplace(nb.db);
  movedb::DbError error;
  const bool done = movedb::guarded(nb.db, [&] {
    nb.cards->open();
    work(*nb.cards);
  }, &error);
  return done ? Outcome::kDone : Outcome::kRefused;
}

std::vector<Routine> routines() {
  return {
      // A training session's first answer: the training table made beside the notebook.
      {"training answer, table made", "base", true, nullptr,
       [](Notebook& nb) {
         return training_step(nb, [&](movedb::TrainingCards& t) {
           t.save(training_card(nb, chess::kWhite, 1));
         });
       }},
      // An answer rescheduling a card of a table that exists.
      {"training answer, table there", "base", true,
       [](Notebook& nb) {
         ASSERT_EQ(training_step(nb, [&](movedb::TrainingCards& t) {
                     t.save(training_card(nb, chess::kWhite, 1));
                   }),
                   Outcome::kDone);
       },
       [](Notebook& nb) {
         return training_step(nb, [&](movedb::TrainingCards& t) {
           t.save(training_card(nb, chess::kWhite, 3));
         });
       },
       false, false, false, Routine::Then::kGoesOn, true},
      // A card dropped (its move went away).
      {"training card dropped", "base", true,
       [](Notebook& nb) {
         ASSERT_EQ(training_step(nb, [&](movedb::TrainingCards& t) {
                     t.save(training_card(nb, chess::kWhite, 2));
                   }),
                   Outcome::kDone);
       },
       [](Notebook& nb) {
         return training_step(nb, [&](movedb::TrainingCards& t) {
           t.drop(movedb::position_key(nb.game.board, chess::kWhite));
         });
       },
       false, false, false, Routine::Then::kGoesOn, true},
      {"MAKEDB", "empty", false, nullptr,
       [](Notebook& nb) { return nb.open(true) ? Outcome::kDone : Outcome::kRefused; }},
      {"ADDAMOVE", "base", true, nullptr,
       [](Notebook& nb) {
         chess::MoveRecord c3 = start_move(nb, "b1", "c3", "N-QB3", "Nc3");
         return screen_result(nb, movedb::ADDAMOVE(nb.db, c3));
       }},
      {"DELALT", "base", true, nullptr,
       [](Notebook& nb) {
         const int n = movedb::SCANALTS(nb.db, nb.game);
         for (int i = 0; i < n; ++i)
           if (nb.alternates[i].src == movedb::testing::sq("d2"))
             return screen_result(nb, movedb::DELALT(nb.db, nb.game, i));
         return Outcome::kRefused;
       }},
      // Rewriting a note: the new text goes under a new number, so a failure may leave rows no
      // move points at (whole parts), never a move without its note.
      {"SAVENOTE", "base", true, [](Notebook& nb) { nb.target = nb.alternate("e2", "e4"); },
       [](Notebook& nb) {
         nb.write_note({"the king's pawn, rewritten", "a second line", "", "", "and a fifth"});
         return screen_result(nb, movedb::SAVENOTE(nb.db, nb.target, nb.note));
       },
       true},
      // The chosen move's row and the main line's row exchange their contents in one commit: a
      // failure leaves the old order or the new one, every move with its own note.
      {"promote to the main line", "base", true,
       [](Notebook& nb) { nb.target = nb.alternate("g1", "f3"); },
       [](Notebook& nb) {
         const movedb::PromoteResult result = movedb::promote_to_main_line(nb.db, nb.target);
         return screen_result(nb, result == movedb::PromoteResult::kPromoted ? 0 : -1);
       }},
      // A move stored into a row freed before: a row the disk holds is overwritten in place,
      // its present bytes put into the journal first.
      {"ADDAMOVE into a freed row", "base", true,
       [](Notebook& nb) {
         const int n = movedb::SCANALTS(nb.db, nb.game);
         for (int i = 0; i < n; ++i)
           if (nb.alternates[i].src == movedb::testing::sq("g1")) {
             ASSERT_EQ(movedb::DELALT(nb.db, nb.game, i), 0);
             return;
           }
         FAIL() << "no stored move from g1";
       },
       [](Notebook& nb) {
         chess::MoveRecord c3 = start_move(nb, "b1", "c3", "N-QB3", "Nc3");
         return screen_result(nb, movedb::ADDAMOVE(nb.db, c3));
       },
       false, false, false, Routine::Then::kGoesOn, true},
      branch_routine("delete a branch", false),
      branch_routine("undo a branch deletion", true),
      {"CLOSEDB", "base", true,
       [](Notebook& nb) {
         nb.batch.emplace(nb.db);  // the changes below are still in the engine's caches
         chess::MoveRecord c3 = start_move(nb, "b1", "c3", "N-QB3", "Nc3");
         ASSERT_EQ(movedb::ADDAMOVE(nb.db, c3), 0);
       },
       [](Notebook& nb) {
         return movedb::close_database(nb.db) ? Outcome::kDone : Outcome::kRefused;
       }},
      {"index mend at open", "stale", false, nullptr, open_notebook, false, true},
      {"index mend at open, the old index kept as a copy", "stale", false, nullptr, open_notebook,
       false, true, true},
      {"table and index mend at open", "stopped", false, nullptr, open_notebook, false, true},
      // The program asks to make a notebook that is there when it could not tell that it was:
      // MAKEDB must open it, never make a new one over it.
      {"MAKEDB of a notebook that is there", "base", false, nullptr,
       [](Notebook& nb) { return nb.open(true) ? Outcome::kDone : Outcome::kRefused; }, false,
       true},
      close_after_a_commit("CLOSEDB after a commit, then a stop", Routine::Then::kStop),
      close_after_a_commit("CLOSEDB after a commit, then a power cut", Routine::Then::kPowerCut),
      store_into_a_full_journal("ADDAMOVE into a full journal, then a stop", Routine::Then::kStop),
      store_into_a_full_journal("ADDAMOVE into a full journal, then a power cut",
                                Routine::Then::kPowerCut),
      // The rebuilt index is put in place after a full sync of its table.
      {"index mend at open, then a stop", "stale", false, nullptr, open_notebook, false, true,
       false, Routine::Then::kStop},
      {"index mend at open, then a power cut", "stale", false, nullptr, open_notebook, false, true,
       false, Routine::Then::kPowerCut},
      a_large_commit("a large batch commit, then a stop", Routine::Then::kStop),
      a_large_commit("a large batch commit, then a power cut", Routine::Then::kPowerCut),
      {"open after a clean close", "base", false, nullptr, open_notebook, false, true},
      {"open after a kill", "unclean", false, nullptr, open_notebook, false, true},
      {"open after a power cut, the journals replayed", "journaled", false, nullptr, open_notebook,
       false, true},
      {"kly-pgn import", "base", true, nullptr,
       [](Notebook& nb) {
         std::FILE* report = std::fopen("/dev/null", "w");
         exchange::Importer importer(nb.db, report);
         std::string error;
         const bool ok = importer.import_text("games.pgn", kGames, error);
         std::fclose(report);
         if (ok) return Outcome::kDone;
         return error.empty() ? Outcome::kSilent : Outcome::kRefused;
       },
       true},
      // The same import keeping its games: the games files made, each game written after its
      // batch's moves, so every kept game's moves are in the tree whatever fails.
      {"kly-pgn import keeping games", "base", true, nullptr,
       [](Notebook& nb) {
         movedb::GamesFiles games(nb.table_engine, nb.messages);
         if (!movedb::guarded(nb.db, [&] { games.open(nb.db.paths, true); }, nullptr))
           return Outcome::kRefused;
         std::FILE* report = std::fopen("/dev/null", "w");
         exchange::Importer importer(nb.db, report);
         importer.keep_games(&games);
         std::string error;
         const bool ok = importer.import_text("games.pgn", kGames, error);
         std::fclose(report);
         const bool closed = movedb::guarded(nb.db, [&] { games.close(); }, nullptr);
         if (ok && closed) return Outcome::kDone;
         return error.empty() && closed ? Outcome::kSilent : Outcome::kRefused;
       },
       true},
  };
}

// The fault kinds worth trying on a call of that kind.
std::vector<Fault> faults_for(FileCall kind) {
  switch (kind) {
    case FileCall::kWrite:
      return {Fault::kNoSpace, Fault::kIoError, Fault::kShortWrite, Fault::kPowerLoss};
    case FileCall::kSync:
      return {Fault::kNoSpace, Fault::kIoError, Fault::kPowerLoss};
    default:
      return {Fault::kIoError, Fault::kPowerLoss};
  }
}

// Where the cases run. What a power loss leaves is the fault file system's own undoing of the
// writes after the last sync, not the disk's, so the thousands of real syncs of the cases prove
// nothing and cost minutes on a busy disk: the cases run in memory where the system has a memory
// folder.
std::filesystem::path cases_folder() {
  std::error_code ec;
  const fs::path memory = "/dev/shm";
  if (fs::is_directory(memory, ec) && ::access(memory.c_str(), W_OK) == 0) return memory;
  return fs::temp_directory_path();
}

class FaultMatrix : public ::testing::Test {
 protected:
  // A fresh folder holding a copy of the fixture, made the current folder.
  void fresh_copy(const char* fixture) {
    const fs::path dir = root_.path() / ("case" + std::to_string(++cases_));
    fs::create_directories(dir);
    for (const auto& f : fs::directory_iterator(root_.path() / fixture))
      fs::copy_file(f.path(), dir / f.path().filename());
    fs::current_path(dir);
  }

  // Runs the routine on a fresh copy with the file system given; returns what it told its user.
  // Then the program goes on and closes the notebook (on a disk with room again), or, when it
  // ended or lost its power, writes nothing more.
  // counts (when given) receives the calls of each kind the routine itself made. With
  // power_cut_after, the power goes the moment the routine reports it is done.
  Outcome run(const Routine& r, FaultyFileSystem& files, const std::function<void()>& arm,
              std::array<long, test::kFileCallKinds>* counts = nullptr,
              bool power_cut_after = false) {
    Notebook nb(files);
    if (r.opens) {
      EXPECT_TRUE(nb.open()) << movedb::describe(nb.error);
    }
    if (r.prepare) r.prepare(nb);
    files.reset_counts();
    arm();
    Outcome outcome = Outcome::kEnded;
    movedb::DbError escaped;
    if (!movedb::guarded(nb.db, [&] { outcome = r.run(nb); }, &escaped)) {
      outcome = Outcome::kEnded;  // main prints the error and ends the program
      files.stop();
    }
    if (power_cut_after && outcome == Outcome::kDone) files.lose_power();
    if (!files.dead() && r.then == Routine::Then::kStop) files.stop();
    if (!files.dead() && r.then == Routine::Then::kPowerCut) files.lose_power();
    if (counts != nullptr)
      for (int k = 0; k < test::kFileCallKinds; ++k)
        (*counts)[k] = files.calls(static_cast<FileCall>(k));
    if (!files.dead()) files.heal();
    return outcome;
  }

  test::TempCwd root_{cases_folder()};
  int cases_ = 0;
};

TEST_F(FaultMatrix, EveryStepOfEveryStoringRoutineUnderEveryFault) {
  build_fixtures(root_.path());
  if (HasFatalFailure()) return;
  for (const Routine& r : routines()) {
    SCOPED_TRACE(r.name);
    fresh_copy(r.fixture);
    if (r.prepared_before) {
      Notebook nb;
      ASSERT_TRUE(nb.open());
      r.prepare(nb);
      ASSERT_TRUE(movedb::close_database(nb.db));
    }
    const std::string before = contents();
    fresh_copy(r.fixture);
    FaultyFileSystem counting;
    if (r.no_links) counting.refuse_links();
    std::array<long, test::kFileCallKinds> counts{};
    ASSERT_EQ(run(
                  r, counting, [] {}, &counts),
              Outcome::kDone);
    if (!r.opening) {
      ASSERT_GT(counts[static_cast<int>(FileCall::kWrite)], 0) << "the routine writes";
    }
    const std::string after = contents();
    if (r.opening) {
      ASSERT_EQ(after, before);
    } else {
      ASSERT_NE(after, before) << "the routine changes the notebook";
    }

    // What the routine reported done is on the disk: a power cut right after the report loses
    // none of it.
    {
      SCOPED_TRACE("power cut after the report");
      fresh_copy(r.fixture);
      FaultyFileSystem files;
      if (r.no_links) files.refuse_links();
      EXPECT_EQ(run(
                    r, files, [] {}, nullptr, true),
                Outcome::kDone);
      EXPECT_EQ(contents(), after) << "a change reported done was lost with the power";
    }

    long cases = 1;
    for (int k = 0; k < test::kFileCallKinds; ++k) {
      const FileCall kind = static_cast<FileCall>(k);
      for (long n = 1; n <= counts[k]; ++n) {
        for (Fault fault : faults_for(kind)) {
          SCOPED_TRACE(std::string(test::file_call_name(kind)) + " #" + std::to_string(n) + ": " +
                       test::fault_name(fault));
          fresh_copy(r.fixture);
          FaultyFileSystem files;
          if (r.no_links) files.refuse_links();
          ++cases;
          const Outcome outcome = run(r, files, [&] { files.fail(kind, n, fault); });
          EXPECT_TRUE(files.fault_hit());
          EXPECT_NE(outcome, Outcome::kSilent) << "a failure the user was not told of";
          const std::string now = contents();
          if (outcome == Outcome::kDone) {
            EXPECT_EQ(now, after) << "reported complete, but the change is not all there";
          } else if (r.whole_parts) {
            EXPECT_TRUE(made_of_whole_parts(now, before, after))
                << "a failed change left a broken part of itself:\n"
                << now;
          } else {
            EXPECT_TRUE(now == before || now == after) << "a failed change left part of itself:\n"
                                                       << now;
          }
        }
      }
    }
    std::string calls;
    for (int k = 0; k < test::kFileCallKinds; ++k)
      if (counts[k] > 0)
        calls += std::string(calls.empty() ? "" : ", ") +
                 test::file_call_name(static_cast<FileCall>(k)) + " " + std::to_string(counts[k]);
    std::printf("fault matrix: %s: %ld cases (%s)\n", r.name, cases, calls.c_str());
  }
}

}  // namespace
}  // namespace kly::faults
