#include "pgn/exporter.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "chess/make_move.h"
#include "movedb/notes_store.h"
#include "movedb/schema.h"
#include "notation/workspace.h"
#include "pgn/claim_store.h"
#include "pgn/fen.h"
#include "pgn/move_reader.h"
#include "pgn/move_text.h"
#include "pgn/note_text.h"
#include "pgn/pgn_writer.h"
#include "pgn/std_rules.h"
#include "pgn/text_codec.h"

namespace kly::pgn {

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

// A position expanded in the game and the moves written at it (main continuation first).
struct Node {
  ReadPoint at;  // position, and the move that led here (for reading descriptive texts back)
  std::vector<StoredRow> moves;
};

// Two walks over one game. The claiming walk goes depth first, each move's whole line before the
// next move at its position, and claims each position where it is first met, for the move that
// reaches it. The writing walk then goes in the order the text is written (a move, its
// variations, then the main line on) and expands a position only after the move that claimed it;
// any other move that reaches a claimed position with rows gets the transposition mark. Each walk
// holds the positions of the line it is on, each with its moves; the claims are in the scratch
// store, not in memory. Which move claims a position cannot be told while writing, because the
// text writes a move's variations before the main line that may claim their positions first.
class Exporter {
 public:
  Exporter(movedb::Database& db, const ExportOptions& options, ExportStats& stats)
      : db_(db), options_(options), stats_(stats), claims_(moves_record_count(db)) {}

  static std::string key_of(const StdPosition& pos) {
    return chess::board_string(pos.board) + (pos.side == chess::kWhite ? 'W' : 'B');
  }

  // Marks a stored position as seen by the walk over the table's records; false when it was
  // claimed already.
  bool claim_start(const std::string& key) { return claims_.claim(key, Claim{0, true}); }

  // Writes the game that grows from `start` through positions not yet claimed, unless it has
  // nothing to write and `always` is false; false when it wrote nothing.
  bool game(const ReadPoint& start, int first_ply, bool always,
            const std::function<void(std::string_view)>& out, const std::string& head) {
    const std::string key = key_of(start.pos);
    std::vector<StoredRow> rows = position_rows(db_, key, options_.order);
    claims_.claim(key, Claim{0, !rows.empty()});
    Node root{start, {}};
    fill_moves(root, rows, true);
    const std::string lead = results_of(rows, false);
    if (!always && root.moves.empty() && lead.empty()) return false;
    if (!root.moves.empty()) ++stats_.positions;
    claim_walk(root);
    out(head);
    results_of(rows, true);
    write_walk(std::move(root), lead, first_ply, out);
    return true;
  }

 private:
  std::string results_of(const std::vector<StoredRow>& rows, bool count) {
    std::string text;
    for (const StoredRow& r : rows) {
      if (!is_result_row(r.rec)) continue;
      text = join(text, result_part(trimmed(r.rec.DN)));
      if (count) ++stats_.results;
    }
    return text;
  }

  // The note's glyphs into nags, its text (UTF-8) returned.
  std::string note_of(const chess::MoveRecord& rec, std::vector<int>& nags) {
    if (std::strncmp(rec.NOTENUM, "00000", 5) == 0) return "";
    movedb::LOADNOTE(db_, rec);
    std::vector<std::string> lines;
    for (int i = 0; i < movedb::kNoteLines; ++i)
      lines.emplace_back(db_.note_space[i], movedb::kNoteWidth);
    const std::string text = take_nags(note_comment(lines), nags);
    if (!text.empty() || !nags.empty()) ++stats_.notes;
    return utf8_from_cp437(text);
  }

  // The moves written at the node; refused ones reported when `report` (the claiming walk meets
  // each position once, in the order the refused list keeps).
  void fill_moves(Node& node, const std::vector<StoredRow>& rows, bool report) {
    std::vector<StdMove> legal;
    if (options_.notation == Notation::kAlgebraic && !rows.empty()) legal = legal_moves(node.at.pos);
    auto allowed = [&legal](const StdMove& move) {
      return std::any_of(legal.begin(), legal.end(),
                         [&move](const StdMove& m) { return same_move(m, move); });
    };
    for (const StoredRow& r : rows) {
      if (is_result_row(r.rec)) continue;
      if (options_.notation == Notation::kAlgebraic && !allowed(std_move_of(r.rec))) {
        if (report)
          stats_.refused.push_back(RefusedMove{fen_text(node.at.pos, 1),
                                               trimmed(r.rec.AN) + " (" + trimmed(r.rec.DN) + ")"});
        continue;
      }
      node.moves.push_back(r);
    }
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

  void claim_walk(Node root) {
    struct Frame {
      Node node;
      size_t next;
    };
    std::vector<Frame> frames;
    frames.push_back({std::move(root), 0});
    size_t moves_held = frames.back().node.moves.size();
    note_held(frames.size(), moves_held);
    while (!frames.empty()) {
      Frame& f = frames.back();
      if (f.next == f.node.moves.size()) {
        moves_held -= f.node.moves.size();
        frames.pop_back();
        continue;
      }
      const StoredRow& m = f.node.moves[f.next++];
      ReadPoint next = after(f.node.at, m.rec);
      const std::string key = key_of(next.pos);
      if (!claims_.claim(key, Claim{m.record, false})) continue;
      std::vector<StoredRow> rows = position_rows(db_, key, options_.order);
      if (!rows.empty()) claims_.reclaim_last(Claim{m.record, true});
      Node child{next, {}};
      fill_moves(child, rows, true);
      if (child.moves.empty()) continue;
      ++stats_.positions;
      moves_held += child.moves.size();
      frames.push_back({std::move(child), 0});
      note_held(frames.size(), moves_held);
    }
  }

  void note_held(size_t positions, size_t moves) {
    stats_.most_positions_held = std::max(stats_.most_positions_held, static_cast<long>(positions));
    stats_.most_moves_held = std::max(stats_.most_moves_held, static_cast<long>(moves));
  }

  // Writes one move with its glyphs and comment; returns the position it reaches when this move
  // expands it and it has moves (else a node without moves).
  Node write_move(MoveTextWriter& out, const Node& node, const StoredRow& m, int ply) {
    Node child{after(node.at, m.rec), {}};
    std::vector<int> nags;
    std::string comment = note_of(m.rec, nags);
    const std::string key = key_of(child.at.pos);
    Claim claim;
    [[maybe_unused]] const bool claimed = claims_.find(key, claim);
    assert(claimed);  // the claiming walk met every move this walk writes
    if (claim.by == m.record) {
      std::vector<StoredRow> rows = position_rows(db_, key, options_.order);
      comment = join(comment, results_of(rows, true));
      fill_moves(child, rows, false);
    } else if (claim.has_rows) {
      comment = join(comment, kTranspositionMark);
      ++stats_.transpositions;
    }
    if (options_.notation == Notation::kDescriptive) {
      bool fallback = false;
      out.move(ply, checked_descriptive_text(node.at, m.rec, ws_, fallback));
      if (fallback) {
        ++stats_.fallbacks;
        comment = join(comment, kFallbackMark);
      }
    } else {
      out.move(ply, move_text(Notation::kAlgebraic, node.at.pos, m.rec));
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
      size_t next;  // 0: main move not yet written; else the next variation
      bool closes;
      Node main;
    };
    std::vector<Frame> frames;
    size_t moves_held = 0;
    auto push = [&](Node node, int ply, bool closes) {
      moves_held += node.moves.size();
      frames.push_back({std::move(node), ply, 0, closes, Node{}});
      note_held(frames.size(), moves_held);
    };
    if (!root.moves.empty()) push(std::move(root), first_ply, false);
    while (!frames.empty()) {
      Frame& f = frames.back();
      if (f.next == 0) {
        f.main = write_move(out, f.node, f.node.moves[0], f.ply);
        moves_held += f.main.moves.size();
        note_held(frames.size(), moves_held);
        f.next = 1;
        continue;
      }
      if (f.next < f.node.moves.size()) {
        const StoredRow& v = f.node.moves[f.next++];
        const int ply = f.ply;
        out.open_variation();
        Node child = write_move(out, f.node, v, ply);
        if (!child.moves.empty()) {
          push(std::move(child), ply + 1, true);
        } else {
          out.close_variation();
        }
        continue;
      }
      Frame done = std::move(f);
      frames.pop_back();
      moves_held -= done.node.moves.size() + done.main.moves.size();
      if (!done.main.moves.empty()) {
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
  ex.game(start_point(), 0, true, out, roster(name, options.notation, nullptr));
  ++stats.games;
  // What the tree from the start does not reach, from the position stored first on: a position
  // not yet claimed when the walk over the records meets it is met at its first record.
  const uint32_t count = moves_record_count(db);
  for (uint32_t n = 1; n <= count; ++n) {
    const std::string key = record_position(db, n);
    if (key.empty() || !ex.claim_start(key)) continue;
    ReadPoint at = start_point();
    at.pos = position_of_key(key);
    // A stored en passant capture at the position tells its en passant square.
    for (const StoredRow& r : position_rows(db, key, MoveOrder::kKey)) {
      if (r.rec.flags & chess::kEnPassant) {
        at.pos.ep_landing = r.rec.dst;
        const bool white_moved = at.pos.side == chess::kBlack;
        at.before.src = static_cast<uint8_t>(white_moved ? r.rec.dst + 10 : r.rec.dst - 10);
        at.before.dst = static_cast<uint8_t>(white_moved ? r.rec.dst - 10 : r.rec.dst + 10);
        at.before.PM[0] = white_moved ? 'P' : 'p';
      }
    }
    const std::string fen = fen_text(at.pos, 1);
    if (ex.game(at, at.pos.side == chess::kBlack ? 1 : 0, false, out,
                "\n" + roster(name, options.notation, &fen)))
      ++stats.games;
  }
}

std::string export_tree(movedb::Database& db, const ExportOptions& options, const std::string& name,
                        ExportStats& stats) {
  std::string text;
  export_tree(db, options, name, stats, [&text](std::string_view part) { text += part; });
  return text;
}

}  // namespace kly::pgn
