#include "pgn/exporter.h"

#include <cstring>
#include <unordered_set>
#include <vector>

#include "chess/make_move.h"
#include "movedb/notes_store.h"
#include "movedb/schema.h"
#include "notation/workspace.h"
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

// A written move and the position it leads to when that is expanded here.
struct Edge {
  chess::MoveRecord rec;
  std::vector<int> nags;
  std::string comment;  // UTF-8
  int child = -1;       // node of the position it reaches, when expanded here with moves
};

// A position expanded in the game, with the moves written at it (main continuation first).
struct Node {
  ReadPoint at;  // position, and the move that led here (for reading descriptive texts back)
  std::vector<Edge> edges;
};

struct Game {
  std::vector<Node> nodes;  // nodes[0] is where the game starts
  std::string lead;         // comment before the first move (the start's result entries)
};

class Exporter {
 public:
  Exporter(movedb::Database& db, const ExportOptions& options, ExportStats& stats)
      : db_(db), options_(options), stats_(stats) {}

  static std::string key_of(const StdPosition& pos) {
    return chess::board_string(pos.board) + (pos.side == chess::kWhite ? 'W' : 'B');
  }

  bool claimed(const std::string& key) const { return claimed_.count(key) != 0; }

  // The game that grows from `start` through positions not yet claimed. Positions are claimed
  // depth first, main continuation before variations, so main lines run through.
  Game build(const ReadPoint& start) {
    Game game;
    const std::string key = key_of(start.pos);
    claimed_.insert(key);
    std::vector<StoredRow> rows = position_rows(db_, key, options_.order);
    game.lead = results_of(rows);
    game.nodes.push_back(Node{start, {}});
    fill_edges(game.nodes[0], rows);
    if (!game.nodes[0].edges.empty()) ++stats_.positions;
    std::vector<std::pair<int, size_t>> todo;  // (node, edge) to visit
    push_edges(game, 0, todo);
    while (!todo.empty()) {
      const auto [n, e] = todo.back();
      todo.pop_back();
      visit(game, n, e, todo);
    }
    return game;
  }

  std::string write(const Game& game, int first_ply) {
    MoveTextWriter out;
    out.comment(game.lead);
    // A frame writes one node's moves: its main move, then its variations one by one (each a
    // move and the line that follows it), then goes on with the main move's position. `closes`
    // marks a line that is a variation, closed when the line ends. No recursion.
    struct Frame {
      int node;
      int ply;
      size_t next;  // 0: main move not yet written; else the next variation
      bool closes;
    };
    std::vector<Frame> frames;
    if (!game.nodes[0].edges.empty()) frames.push_back({0, first_ply, 0, false});
    while (!frames.empty()) {
      Frame& f = frames.back();
      const Node& node = game.nodes[static_cast<size_t>(f.node)];
      if (f.next == 0) {
        write_move(out, node, node.edges[0], f.ply);
        f.next = 1;
        continue;
      }
      if (f.next < node.edges.size()) {
        const Edge& v = node.edges[f.next++];
        const int ply = f.ply;
        out.open_variation();
        write_move(out, node, v, ply);
        if (v.child >= 0) {
          frames.push_back({v.child, ply + 1, 0, true});
        } else {
          out.close_variation();
        }
        continue;
      }
      const int child = node.edges[0].child;
      const Frame done = f;
      frames.pop_back();
      if (child >= 0) {
        frames.push_back({child, done.ply + 1, 0, done.closes});
      } else if (done.closes) {
        out.close_variation();
      }
    }
    return out.finish("*");
  }

 private:
  std::string results_of(const std::vector<StoredRow>& rows) {
    std::string text;
    for (const StoredRow& r : rows) {
      if (!is_result_row(r.rec)) continue;
      text = join(text, result_part(trimmed(r.rec.DN)));
      ++stats_.results;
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

  void fill_edges(Node& node, const std::vector<StoredRow>& rows) {
    for (const StoredRow& r : rows) {
      if (is_result_row(r.rec)) continue;
      if (options_.notation == Notation::kAlgebraic && !is_legal(node.at.pos, std_move_of(r.rec))) {
        stats_.refused.push_back(RefusedMove{fen_text(node.at.pos, 1),
                                             trimmed(r.rec.AN) + " (" + trimmed(r.rec.DN) + ")"});
        continue;
      }
      node.edges.push_back(Edge{r.rec, {}, "", -1});
    }
  }

  static void push_edges(const Game& game, int n, std::vector<std::pair<int, size_t>>& todo) {
    const size_t count = game.nodes[static_cast<size_t>(n)].edges.size();
    for (size_t e = count; e-- > 0;) todo.emplace_back(n, e);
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

  void visit(Game& game, int n, size_t e, std::vector<std::pair<int, size_t>>& todo) {
    const ReadPoint next = after(game.nodes[static_cast<size_t>(n)].at,
                                 game.nodes[static_cast<size_t>(n)].edges[e].rec);
    const std::string key = key_of(next.pos);
    std::vector<StoredRow> rows = position_rows(db_, key, options_.order);
    std::vector<int> nags;
    std::string comment = note_of(game.nodes[static_cast<size_t>(n)].edges[e].rec, nags);
    int child = -1;
    if (claimed_.insert(key).second) {
      comment = join(comment, results_of(rows));
      Node node{next, {}};
      fill_edges(node, rows);
      if (!node.edges.empty()) {
        ++stats_.positions;
        game.nodes.push_back(std::move(node));
        child = static_cast<int>(game.nodes.size() - 1);
      }
    } else if (!rows.empty()) {
      comment = join(comment, kTranspositionMark);
      ++stats_.transpositions;
    }
    Edge& edge = game.nodes[static_cast<size_t>(n)].edges[e];
    edge.nags = nags;
    edge.comment = comment;
    edge.child = child;
    if (child >= 0) push_edges(game, child, todo);
  }

  void write_move(MoveTextWriter& out, const Node& node, const Edge& edge, int ply) {
    std::string comment = edge.comment;
    if (options_.notation == Notation::kDescriptive) {
      bool fallback = false;
      out.move(ply, checked_descriptive_text(node.at, edge.rec, ws_, fallback));
      if (fallback) {
        ++stats_.fallbacks;
        comment = join(comment, kFallbackMark);
      }
    } else {
      out.move(ply, move_text(Notation::kAlgebraic, node.at.pos, edge.rec));
    }
    for (int nag : edge.nags) out.nag(nag);
    out.comment(comment);
    ++stats_.moves;
  }

  movedb::Database& db_;
  const ExportOptions& options_;
  ExportStats& stats_;
  notation::Workspace ws_;
  std::unordered_set<std::string> claimed_;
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

std::string export_tree(movedb::Database& db, const ExportOptions& options, const std::string& name,
                        ExportStats& stats) {
  Exporter ex(db, options, stats);
  Game main = ex.build(start_point());
  std::string text = roster(name, options.notation, nullptr) + ex.write(main, 0);
  ++stats.games;
  // What the tree from the start does not reach, from the position stored first on.
  for (const auto& [key, record] : stored_positions(db)) {
    if (ex.claimed(key)) continue;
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
    Game game = ex.build(at);
    if (game.nodes[0].edges.empty() && game.lead.empty()) continue;  // only refused moves
    const std::string fen = fen_text(at.pos, 1);
    text += "\n" + roster(name, options.notation, &fen) +
            ex.write(game, at.pos.side == chess::kBlack ? 1 : 0);
    ++stats.games;
  }
  return text;
}

}  // namespace kly::pgn
