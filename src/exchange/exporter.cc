#include "exchange/exporter.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "chess/fen.h"
#include "chess/full_rules.h"
#include "chess/make_move.h"
#include "exchange/claim_store.h"
#include "exchange/record_marks.h"
#include "exchange/scratch_file.h"
#include "movedb/notes_store.h"
#include "movedb/schema.h"
#include "notation/workspace.h"
#include "pgn/move_reader.h"
#include "pgn/move_writer.h"
#include "pgn/note_text.h"
#include "pgn/pgn_writer.h"
#include "pgn/text_codec.h"

namespace kly::exchange {

using movedb::MoveOrder;
using pgn::MoveTextWriter;
using pgn::Notation;
using pgn::ReadPoint;
using chess::Move;
using chess::Position;
using movedb::StoredRow;
using pgn::checked_descriptive_text;
using chess::fen_text;
using movedb::is_result_row;
using pgn::kFallbackMark;
using pgn::kTranspositionMark;
using chess::legal_moves;
using pgn::move_text;
using movedb::moves_record_count;
using pgn::next_point;
using pgn::note_comment;
using chess::position_of_key;
using movedb::position_rows;
using movedb::record_position;
using pgn::result_part;
using chess::same_move;
using pgn::start_point;
using pgn::std_move_of;
using pgn::tag_line;
using pgn::take_nags;
using pgn::utf8_from_cp437;

namespace {

class NullPainter : public chess::SquarePainter {
 public:
  void draw_square(int, uint8_t) override {}
};

std::string trimmed(const char* field) {
  std::string s(field);
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

std::string join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + " " + b;
}

// A stored row as the walks keep it: what kind it is at its position, and for a move what the
// claiming walk found where it leads. Kept in the scratch file as raw bytes.
struct WalkRow {
  movedb::StoredRow row;
  uint64_t child = 0;        // where the rows of the position it expands are in the scratch file
  uint32_t child_rows = 0;   // how many (0: it expands none, or one without rows)
  uint8_t kind = 0;          // kResult, kRefused or kMove
  uint8_t expands = 0;       // this move claimed the position it reaches
  uint8_t reaches_rows = 0;  // the position it reaches has rows
};
static_assert(std::is_trivially_copyable_v<WalkRow>);
constexpr uint8_t kResult = 0, kRefused = 1, kMove = 2;

// A position of a game and its rows.
struct Node {
  ReadPoint at;  // position, and the move that led here (for reading descriptive texts back)
  std::vector<WalkRow> rows;
  bool has_moves() const {
    return std::any_of(rows.begin(), rows.end(), [](const WalkRow& r) { return r.kind == kMove; });
  }
};

// Two walks over one game. The claiming walk goes depth first, each move's whole line before the
// next move at its position, and claims each position where it is first met, for the move that
// reaches it; it reads each claimed position's rows from the notebook once and leaves them, with
// what it found for each move, in the scratch file. The writing walk then goes in the order the
// text is written (a move, its variations, then the main line on), reading the rows back from
// the scratch file: a position is expanded after the move that claimed it, and any other move
// that reaches a claimed position with rows gets the transposition mark. Which move claims a
// position cannot be told while writing, because the text gives a move's variations before the
// main line that may claim their positions first. Each walk holds the positions of the line it
// is on, each with its rows; the claims and the rows of the rest are in scratch files.
class Exporter {
 public:
  Exporter(movedb::Database& db, const ExportOptions& options, ExportStats& stats)
      : db_(db), options_(options), stats_(stats), claims_(movedb::moves_record_count(db)) {}

  static std::string key_of(const chess::Position& pos) {
    return chess::board_string(pos.board) + (pos.side == chess::kWhite ? 'W' : 'B');
  }

  // Whether the position that begins record n is claimed already; if not, it is claimed now as
  // a game's start (met by the walk over the table's records).
  bool claimed_at(uint32_t n, const std::string& key) {
    return marks_.test(n) || !claims_.claim(key, Claim{0, true});
  }

  // The rows of a claimed position: the walk over the table's records passes them by.
  void mark(const std::vector<movedb::StoredRow>& rows) {
    for (const movedb::StoredRow& r : rows) marks_.set(r.record);
  }

  // Writes the game that grows from `start` through positions not yet claimed (head first),
  // unless it has nothing to write and `always` is false; false when it wrote nothing.
  // head gives the game's tag section, told the castling rights its stored moves use.
  bool game(const ReadPoint& start, int first_ply, bool always,
            const std::function<void(std::string_view)>& out,
            const std::function<std::string(uint8_t castling_used)>& head) {
    castling_used_ = 0;
    const std::string key = key_of(start.pos);
    const std::vector<movedb::StoredRow> rows = movedb::position_rows(db_, key, options_.order);
    claims_.claim(key, Claim{0, !rows.empty()});
    mark(rows);
    Node root{start, walk_rows(start.pos, rows)};
    const std::string lead = results_of(root.rows, false);
    if (!always && !root.has_moves() && lead.empty()) return false;
    if (root.has_moves()) {
      ++stats_.positions;
      claim_walk(root);
    }
    out(head(castling_used_));
    results_of(root.rows, true);
    write_walk(std::move(root), lead, first_ply, out);
    return true;
  }

 private:
  std::string results_of(const std::vector<WalkRow>& rows, bool count) {
    std::string text;
    for (const WalkRow& r : rows) {
      if (r.kind != kResult) continue;
      text = join(text, result_part(trimmed(r.row.rec.DN)));
      if (count) ++stats_.results;
    }
    return text;
  }

  // The note's glyphs into nags, its text (UTF-8) returned.
  std::string note_of(const chess::MoveRecord& rec, std::vector<int>& nags) {
    if (std::strncmp(rec.NOTENUM, "00000", 5) == 0) return "";
    movedb::Note note;
    movedb::LOADNOTE(db_, rec, note);
    std::vector<std::string> lines;
    for (int i = 0; i < movedb::kNoteLines; ++i) lines.push_back(note.line(i));
    const std::string text = take_nags(note_comment(lines), nags);
    if (!text.empty() || !nags.empty()) ++stats_.notes;
    return utf8_from_cp437(text);
  }

  // The rows of a position, each of its kind; the refused ones reported (the claiming walk and
  // the start of a game meet each position once, in the order the refused list keeps).
  std::vector<WalkRow> walk_rows(const chess::Position& pos,
                                 const std::vector<movedb::StoredRow>& rows) {
    std::vector<chess::Move> legal;
    if (options_.notation == Notation::kAlgebraic && !rows.empty()) legal = chess::legal_moves(pos);
    std::vector<WalkRow> out(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      const movedb::StoredRow& r = rows[i];
      out[i].row = r;
      if (movedb::is_result_row(r.rec)) {
        out[i].kind = kResult;
        continue;
      }
      const chess::Move move = std_move_of(r.rec);
      if (options_.notation == Notation::kAlgebraic &&
          std::none_of(legal.begin(), legal.end(),
                       [&move](const chess::Move& m) { return chess::same_move(m, move); })) {
        out[i].kind = kRefused;
        stats_.refused.push_back(
            RefusedMove{chess::fen_text(pos, 1), trimmed(r.rec.AN) + " (" + trimmed(r.rec.DN) + ")"});
        continue;
      }
      out[i].kind = kMove;
      if (r.rec.flags & chess::kCastleKingSide)
        castling_used_ |= pos.side == chess::kWhite ? chess::kWhiteKingSide : chess::kBlackKingSide;
      if (r.rec.flags & chess::kCastleQueenSide)
        castling_used_ |= pos.side == chess::kWhite ? chess::kWhiteQueenSide : chess::kBlackQueenSide;
    }
    return out;
  }

  // The position after rec, with the board as the program makes the move.
  static ReadPoint after(const ReadPoint& at, const chess::MoveRecord& rec) {
    ReadPoint next = next_point(at, rec, std_move_of(rec));
    chess::GameState g;
    g.board = at.pos.board;
    g.side = at.pos.side;
    NullPainter painter;
    chess::MoveRecord copy = rec;
    chess::MAKEMOVE(g, painter, copy);
    next.pos.board = g.board;
    return next;
  }

  void note_held(size_t positions, size_t rows) {
    stats_.most_positions_held = std::max(stats_.most_positions_held, static_cast<long>(positions));
    stats_.most_moves_held = std::max(stats_.most_moves_held, static_cast<long>(rows));
  }

  // Rows go to the scratch file through a buffer of at most kSpillBuffer bytes.
  uint64_t spill(const std::vector<WalkRow>& rows) {
    const uint64_t at = spilled_ + pending_.size();
    pending_.append(reinterpret_cast<const char*>(rows.data()), rows.size() * sizeof(WalkRow));
    if (pending_.size() >= kSpillBuffer) flush_spill();
    return at;
  }

  void flush_spill() {
    if (pending_.empty()) return;
    scratch_.write_at(spilled_, pending_.data(), pending_.size());
    spilled_ += pending_.size();
    pending_.clear();
  }

  std::vector<WalkRow> unspill(uint64_t at, uint32_t count) {
    flush_spill();
    std::vector<WalkRow> rows(count);
    scratch_.read_at(at, rows.data(), rows.size() * sizeof(WalkRow));
    return rows;
  }

  // Claims what grows from root and records it in root's rows and the scratch file.
  // REQUIRES: root has moves.
  void claim_walk(Node& root) {
    struct Frame {
      Node node;
      size_t next;  // the row to take next
    };
    std::vector<Frame> frames;
    frames.push_back({std::move(root), 0});
    size_t rows_held = frames.back().node.rows.size();
    note_held(frames.size(), rows_held);
    for (;;) {
      Frame& f = frames.back();
      while (f.next < f.node.rows.size() && f.node.rows[f.next].kind != kMove) ++f.next;
      if (f.next == f.node.rows.size()) {
        if (frames.size() == 1) break;
        // Its line is done: its rows go to the scratch file, the move that led here learns where.
        Frame done = std::move(f);
        frames.pop_back();
        rows_held -= done.node.rows.size();
        WalkRow& led = frames.back().node.rows[frames.back().next - 1];
        led.child = spill(done.node.rows);
        led.child_rows = static_cast<uint32_t>(done.node.rows.size());
        continue;
      }
      WalkRow& m = f.node.rows[f.next++];
      Node child{after(f.node.at, m.row.rec), {}};
      const std::string key = key_of(child.at.pos);
      Claim existing;
      if (!claims_.begin_claim(key, &existing)) {
        m.reaches_rows = existing.has_rows;
        continue;
      }
      m.expands = 1;
      const std::vector<movedb::StoredRow> rows = movedb::position_rows(db_, key, options_.order);
      claims_.finish_claim(Claim{m.row.record, !rows.empty()});
      if (rows.empty()) continue;
      mark(rows);
      m.reaches_rows = 1;
      child.rows = walk_rows(child.at.pos, rows);
      if (!child.has_moves()) {
        m.child = spill(child.rows);
        m.child_rows = static_cast<uint32_t>(child.rows.size());
        continue;
      }
      ++stats_.positions;
      rows_held += child.rows.size();
      frames.push_back({std::move(child), 0});
      note_held(frames.size(), rows_held);
    }
    root = std::move(frames.back().node);
  }

  // Writes one move with its glyphs and comment; returns the position it reaches with its rows
  // when this move expands it (else without rows).
  Node write_move(MoveTextWriter& out, const Node& node, const WalkRow& m, int ply) {
    Node child{after(node.at, m.row.rec), {}};
    std::vector<int> nags;
    std::string comment = note_of(m.row.rec, nags);
    if (m.expands) {
      child.rows = unspill(m.child, m.child_rows);
      comment = join(comment, results_of(child.rows, true));
    } else if (m.reaches_rows) {
      comment = join(comment, kTranspositionMark);
      ++stats_.transpositions;
    }
    if (options_.notation == Notation::kDescriptive) {
      bool fallback = false;
      out.move(ply, checked_descriptive_text(node.at, m.row.rec, ws_, fallback));
      if (fallback) {
        ++stats_.fallbacks;
        comment = join(comment, kFallbackMark);
      }
    } else {
      out.move(ply, move_text(Notation::kAlgebraic, node.at.pos, m.row.rec));
    }
    for (int nag : nags) out.nag(nag);
    out.comment(comment);
    ++stats_.moves;
    return child;
  }

  void write_walk(Node root, const std::string& lead, int first_ply,
                  const std::function<void(std::string_view)>& sink) {
    MoveTextWriter out(sink);
    out.comment(lead);
    // A frame writes one node's moves: its main move, then its variations one by one (each a
    // move and the line that follows it), then goes on with the main move's position, kept in
    // `main` meanwhile. `closes` marks a line that is a variation, closed when the line ends.
    struct Frame {
      Node node;
      int ply;
      size_t next;  // the move row to write next
      bool main_written;
      bool closes;
      Node main;
    };
    std::vector<Frame> frames;
    size_t rows_held = 0;
    auto push = [&](Node node, int ply, bool closes) {
      rows_held += node.rows.size();
      frames.push_back({std::move(node), ply, 0, false, closes, Node{}});
      note_held(frames.size(), rows_held);
    };
    auto next_move = [](Frame& f) -> const WalkRow* {
      while (f.next < f.node.rows.size() && f.node.rows[f.next].kind != kMove) ++f.next;
      return f.next < f.node.rows.size() ? &f.node.rows[f.next++] : nullptr;
    };
    if (root.has_moves()) push(std::move(root), first_ply, false);
    while (!frames.empty()) {
      Frame& f = frames.back();
      const WalkRow* m = next_move(f);
      if (m != nullptr && !f.main_written) {
        f.main = write_move(out, f.node, *m, f.ply);
        f.main_written = true;
        rows_held += f.main.rows.size();
        note_held(frames.size(), rows_held);
        continue;
      }
      if (m != nullptr) {
        const int ply = f.ply;
        out.open_variation();
        Node child = write_move(out, f.node, *m, ply);
        if (child.has_moves()) {
          push(std::move(child), ply + 1, true);
        } else {
          out.close_variation();
        }
        continue;
      }
      Frame done = std::move(f);
      frames.pop_back();
      rows_held -= done.node.rows.size() + done.main.rows.size();
      if (done.main.has_moves()) {
        push(std::move(done.main), done.ply + 1, done.closes);
      } else if (done.closes) {
        out.close_variation();
      }
    }
    out.finish("*");
  }

  movedb::Database& db_;
  const ExportOptions& options_;
  ExportStats& stats_;
  notation::Workspace ws_;
  ClaimStore claims_;
  RecordMarks marks_;    // the records of claimed positions
  ScratchFile scratch_;  // the rows the claiming walk read, for the writing walk
  static constexpr size_t kSpillBuffer = 64 * 1024;
  std::string pending_;   // rows not yet written to it
  uint64_t spilled_ = 0;  // bytes written to it
  uint8_t castling_used_ = 0;  // the castling rights the moves of the game being walked use
};

std::string roster(const std::string& name, Notation notation, const std::string* fen) {
  std::string text;
  text += tag_line("Event", "KLY notebook " + name);
  text += tag_line("Site", "?");
  text += tag_line("Date", "????.??.??");
  text += tag_line("Round", "-");
  text += tag_line("White", "?");
  text += tag_line("Black", "?");
  text += tag_line("Result", "*");
  if (fen) {
    text += tag_line("SetUp", "1");
    text += tag_line("FEN", *fen);
  }
  if (notation == Notation::kDescriptive) text += tag_line("Notation", "descriptive");
  return text + "\n";
}

}  // namespace

void export_tree(movedb::Database& db, const ExportOptions& options, const std::string& name,
                 ExportStats& stats, const std::function<void(std::string_view)>& out) {
  Exporter ex(db, options, stats);
  const std::string first_head = roster(name, options.notation, nullptr);
  ex.game(start_point(), 0, true, out, [&first_head](uint8_t) { return first_head; });
  ++stats.games;
  // What the tree from the start does not reach, from the position stored first on: a position
  // not yet claimed when the walk over the records meets it is met at its first record.
  const uint32_t count = movedb::moves_record_count(db);
  for (uint32_t n = 1; n <= count; ++n) {
    const std::string key = movedb::record_position(db, n);
    if (key.empty() || ex.claimed_at(n, key)) continue;
    ReadPoint at = start_point();
    at.pos = chess::position_of_key(key);
    const std::vector<movedb::StoredRow> rows =
        movedb::position_rows(db, key, movedb::MoveOrder::kKey);
    ex.mark(rows);
    // A stored en passant capture at the position tells its en passant square.
    for (const movedb::StoredRow& r : rows) {
      if (r.rec.flags & chess::kEnPassant) {
        at.pos.ep_landing = r.rec.dst;
        const bool white_moved = at.pos.side == chess::kBlack;
        at.before.src = static_cast<uint8_t>(white_moved ? r.rec.dst + 10 : r.rec.dst - 10);
        at.before.dst = static_cast<uint8_t>(white_moved ? r.rec.dst - 10 : r.rec.dst + 10);
        at.before.PM[0] = white_moved ? 'P' : 'p';
      }
    }
    // The notebook keeps no castling rights: the FEN gives those of the board (king and rook
    // at home) that a stored move of the game uses, so that a set-up game imported with "-"
    // comes back with "-".
    auto head = [&](uint8_t castling_used) {
      chess::Position shown = at.pos;
      shown.castling &= castling_used;
      const std::string fen = chess::fen_text(shown, 1);
      return "\n" + roster(name, options.notation, &fen);
    };
    if (ex.game(at, at.pos.side == chess::kBlack ? 1 : 0, false, out, head)) ++stats.games;
  }
}

std::string export_tree(movedb::Database& db, const ExportOptions& options, const std::string& name,
                        ExportStats& stats) {
  std::string text;
  export_tree(db, options, name, stats, [&text](std::string_view part) { text += part; });
  return text;
}

}  // namespace kly::exchange
