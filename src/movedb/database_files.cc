#include "movedb/database_files.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "engine/dbf_sync.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/error_codes.h"
#include "engine/field_value.h"
#include "engine/file_io.h"
#include "engine/ndx_index.h"
#include "engine/ndx_position.h"
#include "engine/table_journal.h"
#include "movedb/batch.h"
#include "movedb/clean_close.h"
#include "movedb/games_files.h"
#include "movedb/index_mend.h"
#include "movedb/row_access.h"
#include "movedb/table_mend.h"

namespace kly::movedb {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\' || c == ':'; }

// The checks that can refuse a table and its index, which only read: every one of them runs
// before anything is written, so that a refused notebook is left exactly as it was found. An
// index of another key would open and then seek wrongly; it is refused as damaged. (A missing
// index file is reported by ndx_open itself.)
void refusals(engine::Engine& engine, const std::string& table, const std::string& index,
              const TableDef& def) {
  engine::FileSystem& fs = engine.files();
  check_table(fs, table, def, &def == &kMovesTable);
  if (engine::file_exists(fs, index)) {
    const std::string problem = index_header_problem(index, def, fs);
    if (!problem.empty()) engine::raise(engine::kErrBadIndex, (index + ": " + problem).c_str());
  }
}

}  // namespace

// Opens one table with its index. First the checks of what a stopped program can leave: leftover
// temporary files, the changes of the table's journal (replayed into it), the table's count against
// its records, the index against the table (rebuilt when they disagree, the old file kept; skipped
// when the pair was closed cleanly and has not changed since). Each mend is told to the user in one
// line. The clean-close mark goes before the table is opened, so that nothing written from now on
// lies under it. A table whose fields are not those of its definition is refused before anything is
// written: the rows are read into fixed records of this program.
// The table's hold is taken first (taken already when the table existed at the open).
void open_table(engine::Engine& engine, const std::string& table, const std::string& index,
                const TableDef& def, engine::Table& handle, DbMessages& messages,
                TableHold& hold, const std::string& notebook) {
  engine::FileSystem& fs = engine.files();
  hold.take(fs, table, notebook);
  refusals(engine, table, index, def);
  std::vector<std::string> notices = remove_leftovers(fs, table, index);
  if (std::string line = engine::replay_journal(engine, table); !line.empty()) {
    notices.push_back(std::move(line));
  }
  for (std::string& line : mend_table(fs, table, def)) notices.push_back(std::move(line));
  // Records with a flag no record has are looked for wherever the index is walked: a table the
  // program closed cleanly and nothing changed since holds none.
  if (!clean_mark_matches(engine, table, index)) {
    for (std::string& line : mend_flags(fs, table, def)) notices.push_back(std::move(line));
    if (mend_index(engine, table, index, def))
      notices.push_back(index + " did not match " + table +
                        ": rebuilt from it, the old file kept as " + bad_index_file(index) + ".");
  }
  for (const std::string& line : notices) messages.show_notice(line.c_str());
  clean_mark_remove(engine, index);
  handle = engine::dbf_open(engine, table.c_str(), 0);
  engine::dbf_use_journal(*handle);
  engine::ndx_open(*handle, index.c_str(), -1);
  engine::dbf_go(*handle, 1, 0);
}

namespace {

// Fills an entry with the values of a header row and writes it into a new row.
int write_header_row(Database& db, chess::MoveRecord& entry, const char* side) {
  NEWMOVEROW(db);
  if (GETMOVE(db, entry) != 0) return -1;
  chess::set_field(entry.FRS, 64, "");
  chess::set_field(entry.TURN, 1, side);
  chess::set_field(entry.DN, 10, kHeaderRowText);
  chess::set_field(entry.AN, 6, "");
  chess::set_field(entry.PM, 1, "0");
  chess::set_field(entry.PC, 1, "0");
  chess::set_field(entry.NOTENUM, 5, "00000");
  entry.flags = 0;
  entry.src = 0;
  entry.dst = 0;
  return PUTMOVE(db, entry);
}

// A new table and its index are built under names of this program's own next to their final
// names (NAME.DBF.PROGRAM-N.tmp: its process number and a count), so a program stopped while
// building them never leaves a half-made file under a database name, and two programs making
// the same notebook at once never write into each other's files.
std::string building_name(engine::FileSystem& fs, const std::string& final_path) {
  static unsigned long made = 0;
  return final_path + "." + std::to_string(fs.program_number()) + "-" + std::to_string(++made) +
         ".tmp";
}

struct NewFiles {
  engine::Engine* engine;
  std::string table, index;              // final names as they will exist on disk
  std::string building_table, building_index;
};

NewFiles new_files(engine::Engine& engine, const std::string& table, const std::string& index) {
  NewFiles f{&engine, engine.files().resolve(table), engine.files().resolve(index), "", ""};
  f.building_table = building_name(engine.files(), f.table);
  f.building_index = building_name(engine.files(), f.index);
  return f;
}

void remove_building(const NewFiles& f) {
  engine::file_remove(f.engine->files(), f.building_table);
  engine::file_remove(f.engine->files(), f.building_index);
}

// Creates the table and its index under their building names (replacing any left there by an
// earlier stop) and opens them into handle, positioned on the first row in key order. Files
// under the single building name earlier versions used (NAME.DBF.tmp) can only be left by a
// stopped program of such a version, and go.
void create_building(const NewFiles& f, const TableDef& def, engine::Table& handle) {
  engine::file_remove(f.engine->files(), f.table + ".tmp");
  engine::file_remove(f.engine->files(), f.index + ".tmp");
  engine::dbf_create(*f.engine, f.building_table.c_str(), def.field_count, def.fields);
  engine::ndx_create(*f.engine, f.building_index.c_str(), def.key_expression, def.key_type,
                     def.key_length);
  handle = engine::dbf_open(*f.engine, f.building_table.c_str(), 0);
  engine::ndx_open(*handle, f.building_index.c_str(), -1);
  engine::dbf_go(*handle, 1, 0);
}

// A file system that gives no file a second name (a FAT disk; the browser's, which answers
// "too many links" to every link).
bool no_second_names(int error) {
  return error == EPERM || error == EXDEV || error == ENOTSUP || error == EOPNOTSUPP ||
         error == ENOSYS || error == EMLINK;
}

// Gives the built file its final name, which must be free: a second name (link), which fails
// when the name is taken, and then the building name goes. On a file system without second names
// the file is renamed, as long as the name is free when looked at. Returns 0, or the error of
// the link (EEXIST: the name is taken).
int take_name(engine::FileSystem& fs, const std::string& building, const std::string& name) {
  if (fs.link(building, name) == 0) {
    engine::file_remove(fs, building);
    return 0;
  }
  const int error = errno;
  if (!no_second_names(error)) return error;
  if (engine::file_exists(fs, name)) return EEXIST;
  engine::file_rename(fs, building, name);
  return 0;
}

// Writes the built table to disk, closes it and puts the index and then the table under their
// final names, the folder synced after each. A name is never taken from a file there: when the
// table's name is taken (another program made the notebook meanwhile) the built files are
// removed and false returned, and the caller opens the other program's notebook. An index found
// without its table (left by a stop, or by a table deleted since) is removed and the name taken
// again.
bool put_in_place(const NewFiles& f, engine::Table& handle) {
  engine::dbf_sync(*handle);
  engine::Table t = std::move(handle);
  engine::dbf_close(t);
  engine::FileSystem& fs = f.engine->files();
  auto lost = [&] {
    remove_building(f);
    return false;
  };
  for (int attempt = 0;; ++attempt) {
    const int error = take_name(fs, f.building_index, f.index);
    if (error == 0) break;
    if (error != EEXIST || attempt == 3) {
      errno = error;
      engine::raise_errno(f.index.c_str());
    }
    if (engine::file_exists(fs, f.table)) return lost();
    // An index file without its table (never anything else: a folder under its name stays).
    engine::FileStatus st;
    if (fs.status(f.index, st) == 0 && !st.regular) {
      errno = EEXIST;
      engine::raise_errno(f.index.c_str());
    }
    if (fs.remove(f.index) != 0 && errno != ENOENT) engine::raise_errno(f.index.c_str());
  }
  engine::sync_folder_of(*f.engine, f.index.c_str());
  if (const int error = take_name(fs, f.building_table, f.table); error != 0) {
    if (error != EEXIST) {
      errno = error;
      engine::raise_errno(f.table.c_str());
    }
    return lost();
  }
  engine::sync_folder_of(*f.engine, f.table.c_str());
  return true;
}

// Runs the building work; on an engine error the half-built table is closed and its building
// files removed before the error goes on. Returns what the work returned.
template <typename Work>
int build(const NewFiles& f, engine::Table& handle, Work work) {
  int result = 0;
  uint16_t error = 0;
  std::string message;
  int code;
  {
    engine::ErrorFrame frame(*f.engine, 0);
    code = frame.run([&] { result = work(); });
    error = frame.code();
    if (frame.message() != nullptr) message = frame.message();
  }
  if (code == 0 && result == 0) return 0;
  if (handle != nullptr) {
    engine::Table t = std::move(handle);
    engine::ErrorFrame closing(*f.engine, 0);
    closing.run([&] { engine::dbf_close(t); });
  }
  remove_building(f);
  message = told_as(told_as(message, f.building_table, f.table), f.building_index, f.index);
  if (code != 0) engine::raise(error == 0 ? 1 : error, message.empty() ? nullptr : message.c_str());
  return result;
}

}  // namespace

std::string told_as(std::string text, const std::string& working, const std::string& file) {
  // Names are found whatever their case: the file system may keep a new file's name in another.
  const auto fold = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string wanted = fold(working);
  if (wanted.empty()) return text;
  for (size_t at = 0; (at = fold(text).find(wanted, at)) != std::string::npos; at += file.size())
    text.replace(at, working.size(), file);
  return text;
}

DatabasePaths database_paths(const std::string& name) {
  size_t first = name.find_first_not_of(' ');
  size_t last = name.find_last_not_of(' ');
  std::string base = first == std::string::npos ? "" : name.substr(first, last - first + 1);
  // The base name is the part after the last separator; its extension starts at its last dot
  // unless that dot begins it.
  size_t start = 0;
  for (size_t i = 0; i < base.size(); ++i)
    if (is_separator(base[i])) start = i + 1;
  size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > start) base.erase(dot);
  return {base + kMovesTable.table_extension, base + kMovesTable.index_extension,
          base + kNotesTable.table_extension, base + kNotesTable.index_extension};
}

bool moves_file_exists(engine::Engine& engine, const DatabasePaths& paths) {
  engine::FileStatus st;
  return engine.files().status(paths.moves, st) == 0 && st.regular;
}

namespace {

// A run of zero bytes this long ends what a private copy takes of a file: no record or index
// page of this program holds one (fields are text or digits padded with blanks), so it is what
// the disk never received, e.g. a sparse file whose header claims records nobody wrote.
constexpr uint64_t kUnwrittenRun = 1024 * 1024;

// Copies from into to up to the first kUnwrittenRun zero bytes (the whole file when there are
// none), so that the copy holds the file's written bytes and never gigabytes of nothing. Returns
// the bytes copied; the file's size is in size.
uint64_t copy_written_part(engine::FileSystem& fs, const std::string& from, const std::string& to,
                           uint64_t& size) {
  const int in = fs.open_read(from);
  if (in < 0) engine::raise_errno(from.c_str());
  int out = -1;
  uint64_t kept = 0;
  try {
    out = engine::engine_create(fs, to);
    if (out < 0) engine::raise_errno(to.c_str());
    size = engine::file_size(fs, in);
    std::vector<uint8_t> chunk(64 * 1024);
    uint64_t zeros_from = 0, at = 0;  // the zero run that ends the bytes read so far
    while (at < size && at - zeros_from < kUnwrittenRun) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), size - at));
      engine::read_exact_at(fs, in, at, chunk.data(), n);
      size_t last = n;  // one past the chunk's last byte that is not zero
      while (last > 0 && chunk[last - 1] == 0) --last;
      if (last > 0) {
        if (zeros_from < at) {  // a shorter zero run is written back as it was
          const std::vector<uint8_t> run(static_cast<size_t>(at - zeros_from), 0);
          engine::write_exact_at(fs, out, zeros_from, run.data(), run.size());
        }
        engine::write_exact_at(fs, out, at, chunk.data(), last);
        zeros_from = at + last;
      }
      at += n;
      kept = at - zeros_from < kUnwrittenRun ? at : zeros_from;
    }
    if (kept > zeros_from) {  // the file ends in a zero run too short to end the copy
      const std::vector<uint8_t> run(static_cast<size_t>(kept - zeros_from), 0);
      engine::write_exact_at(fs, out, zeros_from, run.data(), run.size());
    }
  } catch (...) {
    if (out >= 0) engine::engine_close(fs, out);
    engine::engine_close(fs, in);
    throw;
  }
  engine::engine_close(fs, in);
  engine::close_file(fs, out, to.c_str());
  return kept;
}

}  // namespace

DatabasePaths copy_database_files(engine::Engine& engine, const DatabasePaths& paths,
                                  const std::string& folder, std::vector<std::string>* notes) {
  engine::FileSystem& fs = engine.files();
  DatabasePaths copy;
  const std::pair<const std::string*, std::string*> files[] = {
      {&paths.moves, &copy.moves},
      {&paths.moves_index, &copy.moves_index},
      {&paths.notes, &copy.notes},
      {&paths.notes_index, &copy.notes_index}};
  for (const auto& [from, to] : files) {
    const std::string real = fs.resolve(*from);
    const size_t slash = real.find_last_of('/');
    *to = folder + "/" + (slash == std::string::npos ? real : real.substr(slash + 1));
    // A file that is not there is not copied: opening the copy reports what is missing.
    if (!engine::file_exists(fs, *from)) continue;
    uint64_t size = 0;
    const uint64_t kept = copy_written_part(fs, real, *to, size);
    if (kept < size && notes != nullptr)
      notes->push_back(*from + ": only its first " + std::to_string(kept) + " of " +
                       std::to_string(size) +
                       " bytes were ever written (the rest reads as zeros): the copy ends there");
  }
  // The games files go along under the copy's base name (games_files.h).
  const GamesPaths games = games_paths(paths), games_copy = games_paths(copy);
  for (const auto& [from, to] :
       {std::pair{&games.stream, &games_copy.stream}, std::pair{&games.games, &games_copy.games},
        std::pair{&games.games_index, &games_copy.games_index}}) {
    if (!engine::file_exists(fs, *from)) continue;
    uint64_t size = 0;
    copy_written_part(fs, fs.resolve(*from), *to, size);
    if (from != &games.games_index) {
      const std::string journal = engine::journal_file(fs, *from);
      if (engine::file_exists(fs, journal)) engine::copy_file(fs, journal, *to + ".journal", false);
    }
  }
  // A table's journal goes along: a copy taken after a stop, before the notebook was opened
  // again, gets the changes only the journal holds when the copy is opened.
  for (const auto& [table, copied] :
       {std::pair{&paths.moves, &copy.moves}, std::pair{&paths.notes, &copy.notes}}) {
    const std::string journal = engine::journal_file(fs, *table);
    if (engine::file_exists(fs, journal))
      engine::copy_file(fs, journal, *copied + ".journal", false);
  }
  return copy;
}

std::string header_key(char side) {
  return std::string(64, ' ') + side;
}

// The notes table is built first and the moves table last, each under building names that are
// renamed into place only once its first rows are on disk, so a moves table file exists only
// when the whole database does: a program stopped during the creation leaves either a complete
// database or no moves table, and the next creation starts again (an existing notes table, left
// complete, is then opened unchanged).
std::string notebook_name(const DatabasePaths& paths) {
  const size_t extension = std::string(kMovesTable.table_extension).size();
  return paths.moves.size() > extension ? paths.moves.substr(0, paths.moves.size() - extension)
                                        : paths.moves;
}

void hold_tables(Database& db) {
  engine::FileSystem& fs = db.engine.files();
  const std::string notebook = notebook_name(db.paths);
  // Holds are taken moves table first, everywhere, and a notes table without its moves table
  // (a notebook another program is making now, or one a stop left) is not held here: two
  // programs never end holding one table each, each refused by the other.
  if (!engine::file_exists(fs, db.paths.moves)) return;
  db.moves_hold.take(fs, db.paths.moves, notebook);
  if (engine::file_exists(fs, db.paths.notes)) db.notes_hold.take(fs, db.paths.notes, notebook);
}

namespace {

// Waits a while for another program that is making the notebook to put its moves table in
// place (it does so only when the table is whole). True when the table came.
bool moves_table_comes(engine::FileSystem& fs, const std::string& moves) {
  for (int waited_ms = 0; waited_ms < 5000; waited_ms += 5) {
    if (engine::file_exists(fs, moves)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return engine::file_exists(fs, moves);
}

}  // namespace

int MAKEDB(Database& db, chess::GameState& game) {
  bool make_moves = !engine::file_exists(db.engine.files(), db.paths.moves);
  const bool make_notes = !engine::file_exists(db.engine.files(), db.paths.notes);
  bool notes_made_by_another = false;
  if (make_notes) {
    const NewFiles f = new_files(db.engine, db.paths.notes, db.paths.notes_index);
    build(f, db.notes, [&] {
      create_building(f, kNotesTable, db.notes);
      NEWNOTEROW(db);
      NoteRow row{};
      engine::dbf_get_row(db.notes.get(), &row);
      chess::set_field(row.NOTENUM, 5, "00000");
      chess::set_field(row.LINENUM, 1, "0");
      chess::set_field(row.TEXT, kNoteWidth, "");
      engine::dbf_put_row(db.notes.get(), &row);
      // or another program's notes table is opened below
      notes_made_by_another = !put_in_place(f, db.notes);
      return 0;
    });
  }
  // A program that lost the notes table's name to another one making the notebook leaves the
  // moves table to that program too, so the two never end with one table each.
  if (make_moves && notes_made_by_another)
    make_moves = !moves_table_comes(db.engine.files(), db.paths.moves);
  if (make_moves) {
    const NewFiles f = new_files(db.engine, db.paths.moves, db.paths.moves_index);
    const int result = build(f, db.moves, [&] {
      create_building(f, kMovesTable, db.moves);
      if (write_header_row(db, game.moves[0], "W") != 0) return -1;
      if (write_header_row(db, game.moves[1], "B") != 0) return -1;
      put_in_place(f, db.moves);  // or another program's moves table is opened below
      return 0;
    });
    if (result != 0) return -1;
  }
  OPENMOVES(db);
  OPENNOTES(db);
  return 0;
}

void OPENMOVES(Database& db) {
  db.facts() = TableFacts{};
  if (db.batch() != nullptr) db.batch()->forget_notes_to_free();
  // The notes table is opened next: a notebook it would refuse is refused before the moves
  // table is mended (and after the hold says no other program is changing it).
  db.moves_hold.take(db.engine.files(), db.paths.moves, notebook_name(db.paths));
  if (engine::file_exists(db.engine.files(), db.paths.notes))
    refusals(db.engine, db.paths.notes, db.paths.notes_index, kNotesTable);
  open_table(db.engine, db.paths.moves, db.paths.moves_index, kMovesTable, db.moves, db.messages,
             db.moves_hold, notebook_name(db.paths));
  db.open_paths.moves = db.paths.moves;
  db.open_paths.moves_index = db.paths.moves_index;
}

void OPENNOTES(Database& db) {
  open_table(db.engine, db.paths.notes, db.paths.notes_index, kNotesTable, db.notes, db.messages,
             db.notes_hold, notebook_name(db.paths));
  db.open_paths.notes = db.paths.notes;
  db.open_paths.notes_index = db.paths.notes_index;
}

void CLOSEDB(Database& db) {
  // Rows of notes a batch replaced are freed only after the moves rows are on disk.
  if (db.batch() != nullptr && db.batch()->has_notes_to_free() && db.moves != nullptr &&
      db.notes != nullptr) {
    engine::ErrorFrame frame(db.engine, 0);
    frame.run([&] { db.batch()->commit(); });
  }
  engine::Table moves = std::move(db.moves);
  engine::Table notes = std::move(db.notes);
  uint16_t first = 0;
  std::string message;
  // Returns true when the work succeeded; the first failure is raised after both tables.
  auto step = [&](auto&& work) {
    engine::ErrorFrame frame(db.engine, 0);
    if (frame.run(work) == 0) return true;
    if (first == 0) {
      first = frame.code() == 0 ? 1 : frame.code();
      if (frame.message() != nullptr) message = frame.message();
    }
    return false;
  };
  const DatabasePaths& at = db.open_paths;
  const std::pair<engine::Table*, std::pair<std::string, std::string>> tables[] = {
      {&moves, {at.moves, at.moves_index}}, {&notes, {at.notes, at.notes_index}}};
  for (const auto& entry : tables) {
    engine::Table& t = *entry.first;  // named, not bound: older clangs cannot capture bindings
    const auto& files = entry.second;
    if (!t) continue;
    // What the engine still holds reaches the disk (the indexes too) before the close is
    // reported complete; only a close that succeeded whole leaves the clean-close mark. A mark
    // that cannot be written costs the next open its walk, nothing else: its failure is not the
    // user's.
    const bool synced = step([&] { engine::dbf_sync(*t); });
    const bool closed = step([&] { engine::dbf_close(t); });
    if (!synced || !closed) continue;
    engine::ErrorFrame marking(db.engine, 0);
    marking.run([&] { clean_mark_write(db.engine, files.first, files.second); });
  }
  // Only now may another program open the notebook: no mark is written after it could change it.
  db.moves_hold.release();
  db.notes_hold.release();
  if (first != 0) engine::raise(first, message.empty() ? nullptr : message.c_str());
}

void CLEARSTORED(chess::GameState& game) {
  for (int i = 0; i < chess::kMoveListSize; ++i) game.moves[i].stored = 0;
  for (int i = 0; i < chess::kAlternatesSize; ++i) game.alternates[i].stored = 0;
}

void LOADHEADERS(Database& db, chess::GameState& game) {
  if (SEEKMOVE(db, header_key('W').c_str()) == 0) engine::raise(kErrNoWhiteHeader);
  if (GETMOVE(db, game.moves[0]) != 0) engine::raise(kErrReadWhiteHeader);
  game.moves[0].stored = 1;
  if (SEEKMOVE(db, header_key('B').c_str()) == 0) engine::raise(kErrNoBlackHeader);
  if (GETMOVE(db, game.moves[1]) != 0) engine::raise(kErrReadBlackHeader);
  game.moves[1].stored = 1;
}

void make_side_table(engine::Engine& engine, const std::string& table, const std::string& index,
                     const TableDef& def) {
  const NewFiles f = new_files(engine, table, index);
  engine::Table handle;
  build(f, handle, [&] {
    create_building(f, def, handle);
    put_in_place(f, handle);
    return 0;
  });
}

void open_side_table(Database& db, const std::string& table, const std::string& index,
                     const TableDef& def, engine::Table& handle, TableHold& hold) {
  open_table(db.engine, table, index, def, handle, db.messages, hold, notebook_name(db.paths));
}

void close_side_table(Database& db, const std::string& table, const std::string& index,
                      engine::Table& handle, TableHold& hold) {
  engine::Table t = std::move(handle);
  if (!t) {
    hold.release();
    return;
  }
  uint16_t first = 0;
  std::string message;
  auto step = [&](auto&& work) {
    engine::ErrorFrame frame(db.engine, 0);
    if (frame.run(work) == 0) return true;
    if (first == 0) {
      first = frame.code() == 0 ? 1 : frame.code();
      if (frame.message() != nullptr) message = frame.message();
    }
    return false;
  };
  const bool synced = step([&] { engine::dbf_sync(*t); });
  const bool closed = step([&] { engine::dbf_close(t); });
  if (synced && closed) {
    engine::ErrorFrame marking(db.engine, 0);
    marking.run([&] { clean_mark_write(db.engine, table, index); });
  }
  hold.release();
  if (first != 0) engine::raise(first, message.empty() ? nullptr : message.c_str());
}

}  // namespace kly::movedb
