/*
 * Stores games read from game files into the move database. import_text takes each game from the
 * reader, replays it against the board with read_game and hands the read tree to store_game.
 * store_game stores the tree in a batch under the database's error guard: store_tree walks the
 * lines, and store_entry adds each move or result entry and queues its comment as a new note or
 * joins it to the note the move already has. The queued notes and their keys are shared state
 * until commit writes the notes, then the moves, then the kept games, and clears them. Commits
 * come every kGamesPerCommit games and at a file's end when games are pending.
 */
#include "exchange/importer.h"

#include <chrono>
#include <cstring>

#include "exchange/db_session.h"
#include "exchange/game_keeper.h"
#include "exchange/note_merge.h"
#include "movedb/batch.h"
#include "movedb/error_boundary.h"
#include "movedb/moves_store.h"
#include "movedb/notes_store.h"
#include "movedb/row_access.h"
#include "pgn/note_text.h"
#include "pgn/pgn_reader.h"
#include "pgn/text_codec.h"

namespace kly::exchange {

using pgn::LineStop;
using pgn::PgnError;
using pgn::PgnGame;
using pgn::PgnReader;
using pgn::ReadCounts;
using pgn::ReadLine;
using pgn::ReadMove;
using pgn::ReadOptions;
using pgn::count_moves;
using pgn::cp437_from_utf8;
using pgn::kNoteLineCount;
using pgn::kNoteLineWidth;
using pgn::read_game;
using pgn::wrap_note;

namespace {

// A failure of the database routines while storing: the import stops.
struct StoreFailure {
  // Thrown by store_entry and join_to_note and caught in store_game, whose failure text it
  // becomes; the rest of that game's tree is then not stored.
  std::string message;
};

}  // namespace

Importer::Importer(movedb::Database& db, std::FILE* report, const ReadOptions& options)
    : db_(db), report_(report), options_(options) {}

void Importer::queue_note(const chess::MoveRecord& rec, const std::string& note, int line) {
  bool cut = false;
  // The comment is converted to code page 437 first, with unmappable characters counted, and only
  // then wrapped; an empty wrap queues nothing and counts no note.
  std::vector<std::string> lines =
      wrap_note(cp437_from_utf8(note, stats_.characters_replaced), cut);
  if (lines.empty()) return;
  if (cut) {
    ++stats_.notes_cut;
    std::fprintf(report_, "kly-pgn: %s:%d: comment cut to %d lines of %d characters\n",
                 file_.c_str(), line, kNoteLineCount, kNoteLineWidth);
  }
  // The note is only queued here and reaches the move at the next commit. Its key goes into
  // noted_keys_, so a later comment on the same move in this batch is joined to it instead of
  // being queued a second time.
  movedb::NewNote& n = pending_notes_.emplace_back();
  char key[70];
  movedb::move_key(rec, key);
  n.key = key;
  for (size_t i = 0; i < lines.size(); ++i) n.note.set_line(static_cast<int>(i), lines[i]);
  noted_keys_.insert(n.key);
  ++stats_.notes_written;
}

void Importer::join_to_note(chess::MoveRecord& existing, const std::string& note, int line) {
  const std::string text = cp437_from_utf8(note, stats_.characters_replaced);
  char key[70];
  movedb::move_key(existing, key);
  // A note still waiting for the commit takes precedence over the stored one; the loop does not
  // break, so the last queued note with this key is used, and the stored note is loaded only when
  // none waits.
  movedb::NewNote* waiting = nullptr;
  for (movedb::NewNote& n : pending_notes_)
    if (n.key == key) waiting = &n;
  movedb::Note kept;
  if (waiting != nullptr) {
    kept = waiting->note;
  } else {
    movedb::LOADNOTE(db_, existing, kept);
  }
  movedb::Note joined;
  const JoinResult r = join_note(kept, text, joined);
  if (r == JoinResult::kPresent) {
    ++stats_.comments_present;
    return;
  }
  ++stats_.notes_joined;
  if (r == JoinResult::kCut) {
    ++stats_.notes_join_cut;
    std::fprintf(report_,
                 "kly-pgn: %s:%d: comment joined to the move's note, cut to %d lines of %d "
                 "characters\n",
                 file_.c_str(), line, kNoteLineCount, kNoteLineWidth);
  }
  // A waiting note is updated in place; a stored note is rewritten only if the join changed it,
  // and a failed save stops the import.
  if (waiting != nullptr) {
    waiting->note = joined;
  } else if (!(joined == kept) && movedb::SAVENOTE(db_, existing, joined) != 0) {
    throw StoreFailure{"a joined note could not be stored"};
  }
}

void Importer::store_entry(chess::MoveRecord& rec, const std::string& note, int line) {
  char key[70];
  movedb::move_key(rec, key);
  // A key already in the moves table means the move is present: its row is kept as it is, and only
  // its note may change.
  if (movedb::SEEKMOVE(db_, key) != 0) {
    chess::MoveRecord existing;
    if (movedb::GETMOVE(db_, existing) != 0) throw StoreFailure{"a moves row could not be read"};
    ++stats_.moves_present;
    if (note.empty()) return;
    // A note waiting for the batch's commit counts as the move's note already.
    if (std::strncmp(existing.NOTENUM, "00000", 5) == 0 && noted_keys_.count(key) == 0) {
      queue_note(existing, note, line);
    } else {
      join_to_note(existing, note, line);
    }
    return;
  }
  if (movedb::add_new_move(db_, rec) != 0) throw StoreFailure{"a move could not be stored"};
  ++stats_.moves_stored;
  if (!note.empty()) queue_note(rec, note, line);
}

void Importer::store_tree(const ReadLine& root) {
  // Depth first, a line's own moves before any of its variations, and the variations of later
  // moves before those of earlier ones: at every position the line that came first in the file
  // stores its move first. An explicit stack, so long lines take no stack.
  std::vector<const ReadLine*> todo{&root};
  while (!todo.empty()) {
    const ReadLine& line = *todo.back();
    todo.pop_back();
    // Result entries that come before the line's first move are stored ahead of its moves, with no
    // note.
    for (const chess::MoveRecord& r : line.lead_results) {
      chess::MoveRecord rec = r;
      store_entry(rec, "", 0);
    }
    for (const ReadMove& m : line.moves) {
      chess::MoveRecord rec = m.rec;
      store_entry(rec, m.note, m.written->line);
      // The result entries of the position a move reaches follow that move and carry its file line
      // for reports.
      for (const chess::MoveRecord& r : m.results) {
        chess::MoveRecord result = r;
        store_entry(result, "", m.written->line);
      }
    }
    // Example: with variations d4 and c4 on the line's first move and c5 on its second, the stack
    // gets c4, d4, c5 and they are stored in the order c5, d4, c4.
    for (const ReadMove& m : line.moves)
      for (auto v = m.variations.rbegin(); v != m.variations.rend(); ++v) todo.push_back(&*v);
    for (auto v = line.stop_variations.rbegin(); v != line.stop_variations.rend(); ++v)
      todo.push_back(&*v);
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
  // A game the reader or the replay refuses is counted and reported, and the loop goes on with the
  // next game.
  auto skip_game = [&] {
    ++stats_.games_skipped;
    std::fprintf(report_, "%s\n", pgn::skipped_game_report(name, perr).c_str());
  };
  for (;;) {
    // next returns 0 at the end of the text and a negative value for a game it could not parse.
    int got = reader.next(game, perr);
    if (got == 0) break;
    if (got < 0) {
      skip_game();
      continue;
    }
    ReadLine read;
    std::vector<LineStop> stops;
    ReadCounts counts;
    if (!read_game(game, ws_, options_, read, stops, counts, perr)) {
      skip_game();
      continue;
    }
    std::string failure;
    bool duplicate = false;
    // A database failure returns at once, without the end-of-file commit, and the caller must
    // stop.
    if (!store_game(read, game, duplicate, failure)) {
      error = name + ":" + std::to_string(game.line) + ": storing the game failed: " + failure;
      return false;
    }
    if (duplicate) {
      ++stats_.games_duplicate;
      continue;
    }
    ++stats_.games;
    ++games_in_file;
    // Tags and results count as lost only when no games files keep them; a set-up game's FEN and
    // SetUp tags are never counted.
    const bool set_up = game.tag("FEN") != nullptr;  // its FEN and SetUp tags are kept
    for (const auto& t : game.tags)
      if (!(set_up && (t.first == "FEN" || t.first == "SetUp")) && games_ == nullptr) ++stats_.tags;
    if (!game.result.empty() && game.result != "*" && games_ == nullptr) ++stats_.results;
    stats_.lead_comments += counts.lead_comments;
    for (const auto& c : counts.commands) stats_.commands[c.first] += c.second;
    for (const pgn::Resolved& r : counts.resolved) {
      std::fprintf(report_, "kly-pgn: %s:%d: %s: %s\n", name.c_str(), r.line, r.move.c_str(),
                   pgn::resolved_text(r).c_str());
      stats_.resolved.push_back(name + ":" + std::to_string(r.line) + ": " + r.move +
                                " read as " + r.taken);
    }
    const long moves = count_moves(read);
    for (const LineStop& s : stops) {
      ++stats_.lines_stopped;
      std::fprintf(report_, "kly-pgn: %s:%d: %s: %s; %ld moves of this game stored\n", name.c_str(),
                   s.line, s.move.c_str(), s.reason.c_str(), moves);
    }
    if (game.damage_line != 0) {
      ++stats_.games_damaged;
      std::fprintf(
          report_,
          "kly-pgn: %s:%d: %s: the rest of the game is skipped; %ld moves of this game stored\n",
          name.c_str(), game.damage_line, game.damage.c_str(), moves);
    }
    const auto now = std::chrono::steady_clock::now();
    // Progress is reported at most once a second, as the games stored so far in this file and the
    // reader's offset as a share of the text; an empty text counts as fully done, which keeps the
    // division away from a zero size.
    if (now - last_report >= std::chrono::seconds(1)) {
      last_report = now;
      const double done = text.empty() ? 100.0
                                       : 100.0 * static_cast<double>(reader.offset()) /
                                             static_cast<double>(reader.size());
      std::fprintf(report_, "kly-pgn: %s: %ld games, %.0f%%\n", name.c_str(), games_in_file, done);
    }
  }
  std::string failure;
  // Games still pending at a file's end are committed here, even when per-batch commits are off.
  if (games_pending_ > 0 && !commit(failure)) {
    error = name + ": committing the games failed: " + failure;
    return false;
  }
  return true;
}

bool Importer::commit(std::string& failure) {
  movedb::DbError error;
  bool notes_given = true;
  movedb::Batch batch(db_);
  const bool ok = movedb::guarded(
      db_,
      [&] {
        notes_given = movedb::save_new_notes(db_, pending_notes_) == 0;
        // The moves are committed only after the notes were saved, and the kept games only after
        // the moves; a failed note save skips both.
        if (notes_given) batch.commit(movedb::kCommitMoves);
        // The games last: a kept game's moves are on the disk before its row.
        if (notes_given && games_ != nullptr) games_->commit();
      },
      &error);
  // The queued notes, their keys and the pending count are cleared whether or not the commit
  // worked, so nothing of a failed batch is carried into the next one.
  pending_notes_.clear();
  noted_keys_.clear();
  games_pending_ = 0;
  if (!ok) {
    failure = movedb::describe(error);
  } else if (!notes_given) {
    failure = "the notes could not be stored";
  }
  return failure.empty();
}

bool Importer::store_game(const ReadLine& read, const PgnGame& game, bool& duplicate,
                          std::string& failure) {
  movedb::DbError error;
  bool ok = false;
  movedb::KeptGame kept;
  if (games_ != nullptr) kept = kept_game_of(game, read);
  {
    movedb::Batch batch(db_);  // the game's changes wait in the caches for the next commit
    ok = movedb::guarded(
        db_,
        [&] {
          // A game kept already is skipped whole: its moves and notes are in the tree.
          if (games_ != nullptr && games_->find(kept) != 0) {
            duplicate = true;
            return;
          }
          try {
            store_tree(read);
          } catch (const StoreFailure& f) {
            failure = f.message;
            return;
          }
          if (games_ == nullptr) return;
          // kTooLong and 0 are each counted as not kept; only other ids count toward games_kept.
          const uint32_t id = games_->keep(kept);
          if (id == movedb::GamesFiles::kTooLong) {
            ++stats_.games_too_long;
          } else if (id != 0) {
            ++stats_.games_kept;
          }
        },
        &error);
  }
  if (!ok) failure = movedb::describe(error);
  if (!failure.empty()) return false;
  if (duplicate) return true;
  ++games_pending_;
  // Commits once the batch reaches kGamesPerCommit games, that is, at the 100th game stored since
  // the last commit; with per-batch commits off, the game waits for the file's end.
  return !commit_per_batch_ || games_pending_ < kGamesPerCommit || commit(failure);
}

std::string import_summary(const ImportStats& s) {
  std::string out = std::to_string(s.games) + " games, " + std::to_string(s.moves_stored) +
                    " moves stored, " + std::to_string(s.moves_present) +
                    " moves already present, " + std::to_string(s.notes_written) +
                    " notes written, " + std::to_string(s.games_skipped) + " games skipped\n";
  if (s.keeping_games) {
    out += std::to_string(s.games_kept) + " games kept, " + std::to_string(s.games_duplicate) +
           " games skipped as kept already\n";
    if (s.games_too_long > 0)
      out += std::to_string(s.games_too_long) +
             " games too long to keep (their moves are stored in the tree)\n";
  }
  if (s.lines_stopped > 0 || s.games_damaged > 0)
    out += std::to_string(s.lines_stopped) + " lines ended at a move that could not be read, " +
           std::to_string(s.games_damaged) + " games cut where their text broke off\n";
  if (!s.resolved.empty()) {
    out += std::to_string(s.resolved.size()) +
           " ambiguous moves read as the only one that lets the rest of their line be played:\n";
    for (const std::string& r : s.resolved) out += "  " + r + "\n";
  }
  if (s.notes_cut > 0) out += std::to_string(s.notes_cut) + " comments cut to fit a note\n";
  if (s.notes_joined > 0)
    out += std::to_string(s.notes_joined) + " comments joined to the note the move had" +
           (s.notes_join_cut > 0 ? ", " + std::to_string(s.notes_join_cut) + " of them cut" : "") +
           "\n";
  // Each non-zero kind of lost content is appended to one comma-separated line, which is printed
  // only when at least one kind is non-zero.
  std::string lost;
  auto add = [&](long n, const std::string& what) {
    if (n <= 0) return;
    lost += (lost.empty() ? "" : ", ") + std::to_string(n) + " " + what;
  };
  add(s.tags, "tags");
  add(s.results, "game results");
  for (const auto& c : s.commands) add(c.second, "[" + c.first + "] commands");
  add(s.lead_comments, "comments before a line that has no move read");
  add(s.comments_unused, "comments of moves that already had a note");
  if (!lost.empty()) out += "not kept (no place in a notebook): " + lost + "\n";
  if (s.characters_replaced > 0)
    out += std::to_string(s.characters_replaced) +
           " characters of comments have no code page 437 form and were stored as \"?\"\n";
  return out;
}

}  // namespace kly::exchange
