#include "pgn/exporter.h"

#include <cstring>
#include <set>
#include <vector>

#include "chess/make_move.h"
#include "movedb/error_boundary.h"
#include "movedb/notes_store.h"
#include "movedb/row_access.h"
#include "movedb/schema.h"
#include "pgn/move_text.h"
#include "pgn/note_text.h"
#include "pgn/pgn_writer.h"
#include "pgn/std_rules.h"

namespace kly::pgn {

namespace {

// Raised when a moves row cannot be read: the database is damaged.
constexpr uint16_t kErrExportRead = 9301;

class NullPainter : public chess::SquarePainter {
 public:
  void draw_square(int, uint8_t) override {}
};

std::string trimmed(const char* field) {
  std::string s(field);
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

struct Exporter {
  movedb::Database& db;
  Notation notation;
  ExportStats& stats;
  MoveTextWriter out;
  std::set<std::string> claimed;  // positions (board string + side) written or about to be

  static std::string key_of(const StdPosition& pos) {
    return chess::board_string(pos.board) + (pos.side == chess::kWhite ? 'W' : 'B');
  }

  // Every stored row of the position, in key order.
  std::vector<chess::MoveRecord> rows_at(const std::string& key) {
    std::vector<chess::MoveRecord> rows;
    if (movedb::SEEKMOVE(db, key.c_str()) == 0) return rows;
    for (;;) {
      chess::MoveRecord rec;
      if (movedb::GETMOVE(db, rec) != 0) movedb::raise_db_error(kErrExportRead, "a moves row cannot be read");
      if (std::memcmp(rec.FRS, key.data(), 64) != 0 || rec.TURN[0] != key[64]) break;
      rec.stored = 1;
      rows.push_back(rec);
      if (movedb::NEXTMOVE(db) == 0) break;
    }
    return rows;
  }

  static bool is_result(const chess::MoveRecord& r) { return (r.flags & chess::kResultMask) != 0; }

  std::string note_of(const chess::MoveRecord& rec) {
    if (std::strncmp(rec.NOTENUM, "00000", 5) == 0) return "";
    movedb::LOADNOTE(db, rec);
    std::vector<std::string> lines;
    for (int i = 0; i < movedb::kNoteLines; ++i)
      lines.emplace_back(db.note_space[i], movedb::kNoteWidth);
    std::string text = note_comment(lines);
    if (!text.empty()) ++stats.notes;
    return text;
  }

  std::string results_of(const std::vector<chess::MoveRecord>& rows) {
    std::string text;
    for (const chess::MoveRecord& r : rows) {
      if (!is_result(r)) continue;
      if (!text.empty()) text += ' ';
      text += result_part(trimmed(r.DN));
      ++stats.results;
    }
    return text;
  }

  // The position after rec, with the board as the program makes the move.
  static StdPosition after(const StdPosition& pos, const chess::MoveRecord& rec) {
    StdPosition next = pos;
    play(next, std_move_of(rec));
    chess::GameState g;
    g.board = pos.board;
    g.side = pos.side;
    NullPainter painter;
    chess::MoveRecord copy = rec;
    chess::MAKEMOVE(g, painter, copy);
    next.board = g.board;
    return next;
  }

  static std::string join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + " " + b;
  }

  // Writes one move with its comment; returns true when the position it reaches is to be
  // expanded here (its rows in `next_rows`).
  bool write_move(const StdPosition& pos, const chess::MoveRecord& rec, int ply,
                  StdPosition& next, std::vector<chess::MoveRecord>& next_rows) {
    const StdMove m = std_move_of(rec);
    if (notation == Notation::kAlgebraic && !is_legal(pos, m)) {
      ++stats.left_out;
      return false;
    }
    out.move(ply, move_text(notation, pos, rec));
    ++stats.moves;
    next = after(pos, rec);
    const std::string key = key_of(next);
    next_rows = rows_at(key);
    std::string comment = note_of(rec);
    bool expand = false;
    if (claimed.insert(key).second) {
      comment = join(comment, results_of(next_rows));
      expand = true;
    } else if (!next_rows.empty()) {
      comment = join(comment, kTranspositionMark);
      ++stats.transpositions;
    }
    out.comment(comment);
    return expand;
  }

  // Writes the moves stored for pos (whose rows are given), then what follows them.
  void write_position(const StdPosition& pos, const std::vector<chess::MoveRecord>& rows, int ply) {
    std::vector<const chess::MoveRecord*> moves;
    for (const chess::MoveRecord& r : rows)
      if (!is_result(r)) moves.push_back(&r);
    if (moves.empty()) return;
    ++stats.positions;
    // The main continuation is the first move that can be written.
    size_t first = 0;
    StdPosition main_next;
    std::vector<chess::MoveRecord> main_rows;
    bool main_expand = false, main_written = false;
    for (; first < moves.size() && !main_written; ++first) {
      const long before = stats.moves;
      main_expand = write_move(pos, *moves[first], ply, main_next, main_rows);
      main_written = stats.moves != before;
    }
    if (!main_written) return;
    for (size_t i = first; i < moves.size(); ++i) {
      const StdMove m = std_move_of(*moves[i]);
      if (notation == Notation::kAlgebraic && !is_legal(pos, m)) {
        ++stats.left_out;
        continue;
      }
      out.open_variation();
      StdPosition next;
      std::vector<chess::MoveRecord> next_rows;
      if (write_move(pos, *moves[i], ply, next, next_rows)) write_position(next, next_rows, ply + 1);
      out.close_variation();
    }
    if (main_expand) write_position(main_next, main_rows, ply + 1);
  }
};

}  // namespace

std::string export_tree(movedb::Database& db, Notation notation, const std::string& name,
                        ExportStats& stats) {
  Exporter ex{db, notation, stats, {}, {}};
  StdPosition start = start_position();
  const std::string key = Exporter::key_of(start);
  ex.claimed.insert(key);
  std::vector<chess::MoveRecord> rows = ex.rows_at(key);
  ex.out.comment(ex.results_of(rows));
  ex.write_position(start, rows, 0);
  std::string text;
  text += tag_line("Event", "KLY notebook " + name);
  text += tag_line("Site", "?");
  text += tag_line("Date", "????.??.??");
  text += tag_line("Round", "-");
  text += tag_line("White", "?");
  text += tag_line("Black", "?");
  text += tag_line("Result", "*");
  if (notation == Notation::kDescriptive) text += tag_line("Notation", "descriptive");
  text += "\n";
  text += ex.out.finish("*");
  return text;
}

}  // namespace kly::pgn
