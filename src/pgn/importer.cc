/*
 * Stores games read from text in the database, one at a time. import_text pulls each game from a
 * PgnReader and replays it with read_game. store_line then walks the result depth-first: a line's
 * lead results, then each move, its result entries and its variations. A row already present is
 * only counted, and gets a note only when it has none. Store failures are thrown as StoreFailure
 * and caught in store_game; faults of the database routines are caught by guarded. Commits are
 * deferred while a game is stored and made once per game, or once at the end of the file.
 */
#include "pgn/importer.h"

#include <chrono>
#include <cstring>

#include "movedb/error_boundary.h"
#include "movedb/moves_store.h"
#include "movedb/notes_store.h"
#include "movedb/row_access.h"
#include "pgn/db_session.h"
#include "pgn/note_text.h"
#include "pgn/pgn_reader.h"

namespace kly::pgn {

namespace {

// A failure of the database routines while storing: the import stops.
struct StoreFailure {
  std::string message;
};

}  // namespace

Importer::Importer(movedb::Database& db, std::FILE* report) : db_(db), report_(report) {}

void Importer::write_note(chess::MoveRecord& rec, const std::string& note, int line) {
  bool cut = false;
  // wrap_note fits the text to the note's lines and sets cut when some had to be dropped; no lines
  // means nothing is stored.
  std::vector<std::string> lines = wrap_note(note, cut);
  if (lines.empty()) return;
  if (cut) {
    ++stats_.notes_cut;
    std::fprintf(report_, "kly-pgn: %s:%d: comment cut to %d lines of %d characters\n",
                 file_.c_str(), line, kNoteLineCount, kNoteLineWidth);
  }
  // The note area is blanked first, so shorter lines end in spaces and unused lines stay empty.
  std::memset(db_.note_space, ' ', sizeof db_.note_space);
  for (size_t i = 0; i < lines.size(); ++i)
    std::memcpy(db_.note_space[i], lines[i].data(), lines[i].size());
  // Set before saving, so the next commit also commits the notes table.
  notes_changed_ = true;
  if (movedb::SAVENOTE(db_, rec) != 0) throw StoreFailure{"a note could not be stored"};
  ++stats_.notes_written;
}

void Importer::store_entry(chess::MoveRecord& rec, const std::string& note, int line) {
  char key[70];
  movedb::move_key(rec, key);
  // A nonzero answer is taken as the row being there already; it is read back to see whether it
  // has a note.
  if (movedb::SEEKMOVE(db_, key) != 0) {
    chess::MoveRecord existing;
    if (movedb::GETMOVE(db_, existing) != 0) throw StoreFailure{"a moves row could not be read"};
    ++stats_.moves_present;
    // A note number of "00000" counts as no note; only then does the comment become the existing
    // move's note.
    if (!note.empty() && std::strncmp(existing.NOTENUM, "00000", 5) == 0)
      write_note(existing, note, line);
    return;
  }
  if (movedb::ADDAMOVE(db_, rec) != 0) throw StoreFailure{"a move could not be stored"};
  ++stats_.moves_stored;
  if (!note.empty()) write_note(rec, note, line);
}

void Importer::store_line(const ReadLine& line) {
  for (const chess::MoveRecord& r : line.lead_results) {
    chess::MoveRecord rec = r;
    // Lead results have no move of their own, so they carry no file line (0).
    store_entry(rec, "", 0);
  }
  for (const ReadMove& m : line.moves) {
    chess::MoveRecord rec = m.rec;
    store_entry(rec, m.note, m.written->line);
    for (const chess::MoveRecord& r : m.results) {
      chess::MoveRecord result = r;
      store_entry(result, "", m.written->line);
    }
    for (const ReadLine& v : m.variations) store_line(v);
  }
}

bool Importer::import_text(const std::string& name, const std::string& text, std::string& error) {
  file_ = name;
  PgnReader reader(text);
  PgnGame game;
  PgnError perr;
  const auto start = std::chrono::steady_clock::now();
  auto last_report = start;
  long games_in_file = 0;
  auto skip_game = [&] {
    ++stats_.games_skipped;
    std::fprintf(report_, "kly-pgn: %s:%d: game skipped: %s\n", name.c_str(), perr.line,
                 perr.message.c_str());
  };
  for (;;) {
    int got = reader.next(game, perr);
    // 0 means the text is used up; a negative answer is a game the reader could not take, reported
    // and skipped.
    if (got == 0) break;
    if (got < 0) {
      skip_game();
      continue;
    }
    ReadLine read;
    if (!read_game(game, ws_, read, perr)) {
      skip_game();
      continue;
    }
    std::string failure;
    if (!store_game(read, failure)) {
      error = name + ":" + std::to_string(game.line) + ": storing the game failed: " + failure;
      return false;
    }
    ++stats_.games;
    ++games_in_file;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_report >= std::chrono::seconds(1)) {
      last_report = now;
      // Progress is the reader's offset over the text size; an empty text counts as 100% so
      // nothing is divided by zero.
      const double done = text.empty() ? 100.0 : 100.0 * static_cast<double>(reader.offset()) /
                                                      static_cast<double>(reader.size());
      std::fprintf(report_, "kly-pgn: %s: %ld games, %.0f%%\n", name.c_str(), games_in_file, done);
    }
  }
  std::string failure;
  // In per-game mode each game was committed already; otherwise the whole file is committed once
  // here.
  if (!commit_per_game_ && !commit(failure)) {
    error = name + ": committing the games failed: " + failure;
    return false;
  }
  return true;
}

bool Importer::commit(std::string& failure) {
  movedb::DbError error;
  const bool ok = movedb::guarded(
      [&] { movedb::commit_batch(db_, notes_changed_ ? movedb::kCommitBoth : movedb::kCommitMoves); },
      &error);
  // Cleared even when the commit fails.
  notes_changed_ = false;
  if (!ok) failure = movedb::describe(error);
  return ok;
}

bool Importer::store_game(const ReadLine& read, std::string& failure) {
  movedb::DbError error;
  // Commits stay deferred while storing, so one game's rows are committed together; the flag is
  // reset afterwards, whatever happened.
  db_.defer_commits = true;
  const bool ok = movedb::guarded(
      [&] {
        try {
          store_line(read);
        } catch (const StoreFailure& f) {
          failure = f.message;
        }
      },
      &error);
  db_.defer_commits = false;
  if (!ok) failure = movedb::describe(error);
  // A StoreFailure message or a described database error both end the game without committing it.
  if (!failure.empty()) return false;
  return !commit_per_game_ || commit(failure);
}

}  // namespace kly::pgn
