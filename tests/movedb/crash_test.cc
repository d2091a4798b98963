// Killing the program at random moments loses nothing the user completed. A child process stores,
// removes and annotates moves through the database routines (new notes, replaced notes, notes of
// all thirteen lines filled to the width), makes stored moves the main line of their position
// (which must leave every move with its own text and note, whenever the kill comes), and logs
// each change after the routine has returned;
// the parent kills it with SIGKILL after a seeded random delay, hundreds of times over. After
// every kill the database must open, its indexes must walk clean and agree with the tables, every
// logged change must be there, every note a move points at must be whole, and no two moves may
// share a note number. Only the change under way when the kill came (logged as begun, not as
// done) may be found either way: a note being saved is then the old note whole under the old
// number or the new note whole under a new one.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "movedb/main_line.h"
#include "movedb_fixture.h"

namespace kly::movedb::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 300;
constexpr int kPositions = 10;
// a1, b2, c3, d4, e5, f6, g7 as square texts.
const char* kSquares[] = {"5b", "52", "49", "40", "37", "2e", "25"};
constexpr int kSquareCount = 7;

// Ten positions made by shuffling the start position's pieces.
std::vector<std::string> positions() {
  std::vector<std::string> out;
  std::mt19937 rng(7);
  std::string board = chess::kInitialBoardString;
  for (int i = 0; i < kPositions; ++i) {
    std::shuffle(board.begin(), board.end(), rng);
    out.push_back(board);
  }
  return out;
}

chess::MoveRecord record_of(const std::string& key) {
  chess::MoveRecord r;
  chess::clear_record(r);
  std::memcpy(r.FRS, key.data(), 64);
  r.TURN[0] = key[64];
  std::memcpy(r.SRC, key.data() + 65, 2);
  std::memcpy(r.DST, key.data() + 67, 2);
  chess::decode_record(r);
  return r;
}

// Keys in the log are written with "_" for the blanks of the board string.
std::string log_key(std::string key) {
  for (char& c : key) if (c == ' ') c = '_';
  return key;
}
std::string real_key(std::string key) {
  for (char& c : key) if (c == '_') c = ' ';
  return key;
}

class Log {
 public:
  explicit Log(const char* path) : fd_(::open(path, O_WRONLY | O_APPEND | O_CREAT, 0644)) {}
  ~Log() { ::close(fd_); }
  void line(const std::string& text) {
    std::string l = text + "\n";
    if (::write(fd_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) _exit(3);
  }

 private:
  int fd_;
};

std::string random_word(std::mt19937& rng, size_t max) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string w(1 + rng() % max, 'a');
  for (char& c : w) c = kChars[rng() % 36];
  return w;
}

// A database of the given name with its messages, move list and alternates, as the program
// holds them.
struct Session {
  explicit Session(const char* name) : db(table_engine, messages) {
    game.moves = list;
    game.alternates = alts;
    db.paths = database_paths(name);
  }
  engine::Engine table_engine;  // outlives db
  RecordedMessages messages;
  Database db;
  chess::MoveRecord list[chess::kMoveListSize], alts[chess::kAlternatesSize];
  chess::GameState game;
};

// The child: opens (or creates) the database and changes it until it is killed.
[[noreturn]] void run_child(unsigned seed) {
  Session session("CRASH");
  Database& db = session.db;
  chess::GameState& game = session.game;
  Note note;  // the note being saved
  Log log("changes.log");
  std::mt19937 rng(seed);
  const std::vector<std::string> boards = positions();
  engine::ErrorFrame frame(db.engine, 0);
  int code = frame.run([&] {
    db.paths = database_paths("CRASH");
    if (moves_file_exists(db.engine, db.paths)) {
      OPENMOVES(db);
      OPENNOTES(db);
    } else {
      CLEARSTORED(game);
      if (MAKEDB(db, game) != 0) _exit(4);
      log.line("C");
    }
    for (long n = 0; n < 100000; ++n) {
      const std::string key = boards[rng() % kPositions] + (rng() % 2 ? "W" : "B") +
                              kSquares[rng() % kSquareCount] + kSquares[rng() % kSquareCount];
      chess::MoveRecord r = record_of(key);
      const auto what = rng() % 20;
      if (what < 9) {
        std::string dn = random_word(rng, 10);
        chess::set_field(r.DN, 10, dn.c_str());
        log.line("B " + log_key(key));
        if (ADDAMOVE(db, r) != 0) _exit(5);
        log.line("A " + log_key(key) + " " + dn);
      } else if (what < 12) {
        game.alternates[0] = r;
        log.line("B " + log_key(key));
        if (DELALT(db, game, 0) != 0) _exit(6);
        log.line("D " + log_key(key));
      } else if (what < 14) {
        // Its row and the main line's change places; no move's text or note changes, so the
        // model has nothing to learn, and nothing is logged before it.
        if (SEEKMOVE(db, key.c_str()) == 0 || GETMOVE(db, r) != 0) continue;
        if (r.FRS[0] == kFreeMark) continue;
        if (promote_to_main_line(db, r) == PromoteResult::kFailed) _exit(9);
        log.line("P " + log_key(key));
      } else {
        if (SEEKMOVE(db, key.c_str()) == 0 || GETMOVE(db, r) != 0) continue;
        if (r.FRS[0] == kFreeMark) continue;
        // A short note, a note of every line filled to the width, or lines with gaps.
        const auto shape = rng() % 3;
        std::string lines;
        std::memset(note.lines, ' ', sizeof note.lines);
        for (int i = 0; i < kNoteLines; ++i) {
          std::string w;
          if (shape == 1) {
            w = random_word(rng, kNoteWidth);
            w.resize(kNoteWidth, 'w');
          } else if ((shape == 0 && i == 0) || (shape == 2 && rng() % 3 != 0)) {
            w = random_word(rng, kNoteWidth);
          }
          std::memcpy(note.lines[i], w.data(), w.size());
          lines += ' ';
          lines += w.empty() ? std::string_view("-") : std::string_view(w);
        }
        log.line("S " + log_key(key) + " " + r.NOTENUM + lines);
        if (SAVENOTE(db, r, note) != 0) _exit(7);
        log.line("N " + log_key(key) + " " + r.NOTENUM + lines);
      }
    }
    CLOSEDB(db);
  });
  _exit(code == 0 ? 0 : 8);
}

using Lines = std::vector<std::string>;

Lines read_lines(std::istream& s) {
  Lines lines(kNoteLines);
  for (std::string& l : lines) {
    s >> l;
    if (l == "-") l.clear();
  }
  return lines;
}

// A note save cut off by a kill: the move holds the old number with the old text, or a new
// number with the new text.
struct CutNote {
  std::string old_number;
  Lines old_lines, new_lines;
  bool old_known = false;
};

// What the log says the database holds. A change begun but not logged as done (the kill came
// during it) leaves what it touched unknown until a later logged change settles it.
struct Model {
  bool created = false;
  std::map<std::string, std::string> dn;        // live moves: key -> DN
  std::map<std::string, std::string> notenum;   // live moves: key -> NOTENUM
  std::map<std::string, Lines> note;            // live moves: key -> text of its note
  std::map<std::string, CutNote> cut_notes;     // key -> note save cut off by a kill
  std::set<std::string> freed;                  // removed and not stored again
  std::set<std::string> unknown_moves, unknown_numbers;
  std::string pending_key;                      // the change begun last and not done
  char pending_op = 0;
  char last_cut = 0;                            // what the last kill cut off ('S': a note save)
  CutNote pending_note;
  unsigned long highest_note = 0;
  long changes = 0;

  // The pending change may or may not have reached the files.
  void settle_pending() {
    if (pending_op == 0) return;
    if (pending_op == 'S') {
      if (!unknown_numbers.count(pending_key)) cut_notes[pending_key] = pending_note;
    } else {
      unknown_moves.insert(pending_key);
      unknown_numbers.insert(pending_key);
    }
    pending_op = 0;
  }
};

Model read_log(const fs::path& path) {
  Model m;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (in.eof()) break;  // a line cut by the kill has no newline (and is dropped after it)
    std::istringstream s(line);
    std::string op, key;
    s >> op >> key;
    key = real_key(key);
    if (op == "C") {
      m.created = true;
      continue;
    }
    if (op == "B" || op == "S") {
      m.settle_pending();  // the change before was cut off by a kill
      m.pending_op = op[0];
      m.pending_key = key;
      if (op == "S") {
        CutNote& c = m.pending_note;
        s >> c.old_number;
        c.new_lines = read_lines(s);
        c.old_known = m.note.count(key) && !m.cut_notes.count(key) &&
                      m.notenum.count(key) && m.notenum.at(key) == c.old_number;
        c.old_lines = c.old_known ? m.note.at(key) : Lines(kNoteLines);
      }
      continue;
    }
    // A main line chosen logs no begin line: the change before it may have been cut off.
    if (op == "P") m.settle_pending();
    ++m.changes;
    m.pending_op = 0;
    if (op == "A") {
      std::string dn;
      s >> dn;
      m.dn[key] = dn;
      if (!m.notenum.count(key)) m.notenum[key] = "00000";
      m.freed.erase(key);
      m.unknown_moves.erase(key);  // a stored row keeps whatever number it had
    } else if (op == "D") {
      m.dn.erase(key);
      m.notenum.erase(key);
      m.note.erase(key);
      m.cut_notes.erase(key);
      m.freed.insert(key);
      m.unknown_moves.erase(key);
      m.unknown_numbers.erase(key);
    } else if (op == "P") {
      // A main line chosen: every move keeps its text and note.
    } else if (op == "N") {
      std::string number;
      s >> number;
      m.notenum[key] = number;
      m.note[key] = read_lines(s);
      m.cut_notes.erase(key);
      m.unknown_numbers.erase(key);
      m.highest_note = std::max(m.highest_note, std::stoul(number, nullptr, 16));
    }
  }
  m.last_cut = m.pending_op;
  m.settle_pending();
  return m;
}

std::string trimmed(const char* text, size_t width) {
  std::string s(text, strnlen(text, width));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

Lines note_of(Database& db, const chess::MoveRecord& r) {
  Note note;
  LOADNOTE(db, r, note);
  Lines lines;
  for (int i = 0; i < kNoteLines; ++i) lines.push_back(trimmed(note.lines[i], kNoteWidth));
  return lines;
}

// Opens the database as the program would and checks it against the model.
void check_database(const Model& m, int round, int& notices) {
  SCOPED_TRACE("after kill " + std::to_string(round));
  Session session("CRASH");
  Database& db = session.db;
  chess::GameState& game = session.game;
  chess::MoveRecord* list = session.list;
  engine::ErrorFrame frame(db.engine, 0);
  int code = frame.run([&] {
    OPENMOVES(db);
    OPENNOTES(db);
    CLEARSTORED(game);
    LOADHEADERS(db, game);
    EXPECT_GE(chess::hex_value(list[0].NOTENUM), m.highest_note);
    chess::MoveRecord r;
    for (const auto& [key, dn] : m.dn) {
      if (m.unknown_moves.count(key)) continue;
      ASSERT_EQ(SEEKMOVE(db, key.c_str()), 1) << "stored move lost: " << key;
      ASSERT_EQ(GETMOVE(db, r), 0);
      EXPECT_EQ(trimmed(r.DN, 10), dn) << key;
      if (m.unknown_numbers.count(key)) continue;
      if (auto cut = m.cut_notes.find(key); cut != m.cut_notes.end()) {
        const CutNote& c = cut->second;
        if (c.old_number == r.NOTENUM) {
          if (c.old_known) {
            EXPECT_EQ(note_of(db, r), c.old_lines) << "old note of " << key;
          }
        } else {
          EXPECT_EQ(note_of(db, r), c.new_lines) << "new note " << r.NOTENUM << " of " << key;
        }
        continue;
      }
      EXPECT_STREQ(r.NOTENUM, m.notenum.at(key).c_str()) << key;
      if (auto note = m.note.find(key); note != m.note.end()) {
        EXPECT_EQ(note_of(db, r), note->second) << "note " << r.NOTENUM << " of " << key;
      }
    }
    for (const std::string& key : m.freed) {
      if (m.unknown_moves.count(key)) continue;
      EXPECT_EQ(SEEKMOVE(db, key.c_str()), 0) << "removed move back: " << key;
    }
    // No two live moves share a note number.
    std::map<std::string, uint32_t> holder;
    for (const RowText& row : table_rows(*db.moves, false)) {
      if (row.text[0] == kFreeMark || row.text[0] == ' ') continue;  // free rows, header rows
      const std::string number = row.text.substr(row.text.size() - 5);
      if (number == "00000") continue;
      EXPECT_TRUE(holder.emplace(number, row.record).second)
          << "note " << number << " held by records " << holder[number] << " and " << row.record;
    }
    CLOSEDB(db);
  });
  notices += static_cast<int>(session.messages.notices.size());
  ASSERT_EQ(code, 0) << (frame.message() ? frame.message() : "") << " code " << frame.code();
  EXPECT_EQ(index_problems("CRASH.DBF", "CRASH.NDX", kMovesTable), std::vector<std::string>{});
  EXPECT_EQ(index_problems("CRASH.TXT", "CRASH.NTX", kNotesTable), std::vector<std::string>{});
}

// How many whole lines the log holds (0 while it does not exist).
long log_lines(const fs::path& log) {
  std::ifstream in(log, std::ios::binary);
  return static_cast<long>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
}

// A line the kill cut short (the kernel may stop a write at a page boundary when the signal
// comes) was not logged: it is cut off, so the next child's first line starts a line of its own.
void drop_torn_line(const fs::path& log) {
  const std::string text = bytes_of(log);
  if (text.empty() || text.back() == '\n') return;
  const size_t end = text.rfind('\n');
  fs::resize_file(log, end == std::string::npos ? 0 : end + 1);
}

// Waits until the log holds `lines` lines, the child has ended, or ten seconds have passed.
void wait_for_log(const fs::path& log, long lines, pid_t child) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (log_lines(log) < lines && std::chrono::steady_clock::now() < give_up) {
    siginfo_t info{};  // looked at, not reaped: the caller waits for the child
    if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid == child)
      return;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

TEST(CrashTest, NothingLoggedIsLostWhenTheProgramIsKilled) {
  kly::test::TempCwd dir;
  std::mt19937 rng(20261214);
  int mended = 0, cut_notes = 0, notices = 0;
  long changes = 0;
  for (int round = 0; round < kRounds; ++round) {
    const unsigned seed = static_cast<unsigned>(rng());
    // The kill comes a few logged steps into the child's run and then a short random delay, so
    // that it lands all through the changes however fast or loaded the machine is.
    const long steps = static_cast<long>(rng() % 24);
    const auto delay = std::chrono::microseconds(rng() % 3000);
    const long logged = log_lines(dir.path() / "changes.log");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) run_child(seed);
    wait_for_log(dir.path() / "changes.log", logged + steps, child);
    std::this_thread::sleep_for(delay);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself, status " << WEXITSTATUS(status);
    if (fs::exists(dir.path() / "changes.log")) drop_torn_line(dir.path() / "changes.log");

    Model m = read_log(dir.path() / "changes.log");
    cut_notes += m.last_cut == 'S';
    if (!fs::exists(dir.path() / "CRASH.DBF")) {
      // Killed while creating the database: no moves table yet, and nothing completed; the next
      // child creates it.
      ASSERT_FALSE(m.created) << "round " << round;
      ASSERT_EQ(m.changes, 0) << "round " << round;
      continue;
    }
    if (!index_problems("CRASH.DBF", "CRASH.NDX", kMovesTable).empty() ||
        !index_problems("CRASH.TXT", "CRASH.NTX", kNotesTable).empty())
      ++mended;
    check_database(m, round, notices);
    if (HasFatalFailure() || HasNonfatalFailure()) return;
    changes = m.changes;
  }
  std::printf("crash test: %d kills (%d during a note save), %ld logged steps, %d openings found "
              "an index out of step, %d mends told\n", kRounds, cut_notes, changes, mended, notices);
  // The kills must land in note saves often enough for the test to mean something.
  EXPECT_GE(cut_notes, kRounds / 10);
}

// Creates NEW as the C answer does and stops.
[[noreturn]] void run_creating_child() {
  Session session("NEW");
  Database& db = session.db;
  chess::GameState& game = session.game;
  engine::ErrorFrame frame(db.engine, 0);
  int result = -1;
  int code = frame.run([&] {
    CLEARSTORED(game);
    result = MAKEDB(db, game);
  });
  _exit(code == 0 && result == 0 ? 0 : 9);
}

// Opens NEW as the program does (creating it first when its moves table is missing, as the C
// answer would) and checks the two header rows, the first note row and both indexes.
void check_new_database(bool create) {
  Session session("NEW");
  Database& db = session.db;
  chess::GameState& game = session.game;
  engine::ErrorFrame frame(db.engine, 0);
  int code = frame.run([&] {
    CLEARSTORED(game);
    if (create) {
      ASSERT_EQ(MAKEDB(db, game), 0);
    } else {
      OPENMOVES(db);
      OPENNOTES(db);
    }
    LOADHEADERS(db, game);
    EXPECT_EQ(texts(table_rows(*db.moves, false)),
              (std::vector<std::string>{header_row('W'), header_row('B')}));
    EXPECT_EQ(texts(table_rows(*db.notes, false)),
              (std::vector<std::string>{"00000|0|" + std::string(30, ' ')}));
    CLOSEDB(db);
  });
  ASSERT_EQ(code, 0) << (frame.message() ? frame.message() : "") << " code " << frame.code();
  EXPECT_EQ(index_problems("NEW.DBF", "NEW.NDX", kMovesTable), std::vector<std::string>{});
  EXPECT_EQ(index_problems("NEW.TXT", "NEW.NTX", kNotesTable), std::vector<std::string>{});
}

// Kills during the creation of a database: afterwards either the moves table exists and the
// database opens whole, or it does not exist and creating it again works. Every other round
// keeps the notes table of the round before, so the creation of the moves table alone next to
// an existing notes table is killed too; that notes table must come through unchanged. Files
// left under building names by a kill stay for the next creation to deal with.
TEST(CrashTest, AKillDuringCreationLeavesAWholeDatabaseOrNoMovesTable) {
  kly::test::TempCwd dir;
  // How long one creation takes here, so the kills land all through it.
  auto started = std::chrono::steady_clock::now();
  pid_t timing = fork();
  ASSERT_GE(timing, 0);
  if (timing == 0) run_creating_child();
  int status = 0;
  ASSERT_EQ(waitpid(timing, &status, 0), timing);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - started).count() * 3 / 2 + 200;
  check_new_database(false);

  std::mt19937 rng(1214);
  int whole = 0, none = 0;
  for (int round = 0; round < 80; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove("NEW.DBF");
    fs::remove("NEW.NDX");
    if (round % 2 == 0) {
      fs::remove("NEW.TXT");
      fs::remove("NEW.NTX");
    }
    const std::string notes_before = bytes_of("NEW.TXT");
    const auto delay = std::chrono::microseconds(rng() % static_cast<unsigned>(span));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) run_creating_child();
    std::this_thread::sleep_for(delay);
    ::kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << "creation failed, status " << WEXITSTATUS(status);
    if (!notes_before.empty()) {
      EXPECT_EQ(bytes_of("NEW.TXT"), notes_before);
    }
    const bool exists = fs::exists("NEW.DBF");
    ++(exists ? whole : none);
    check_new_database(!exists);
    if (HasFatalFailure() || HasNonfatalFailure()) return;
  }
  std::printf("creation kills: %d left a whole database, %d no moves table\n", whole, none);
}

}  // namespace
}  // namespace kly::movedb::testing
