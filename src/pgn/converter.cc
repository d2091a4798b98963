#include "pgn/converter.h"

#include <utility>
#include <vector>

#include "notation/workspace.h"
#include "pgn/move_writer.h"
#include "pgn/note_text.h"
#include "pgn/pgn_reader.h"
#include "pgn/pgn_writer.h"

namespace kly::pgn {

namespace {

struct LineWriter {
  Notation to;
  ConvertStats& stats;
  MoveTextWriter out;
  notation::Workspace ws;

  // A line to write and the PgnLine it was read from.
  using Line = std::pair<const ReadLine*, const PgnLine*>;

  // Whether writing the line gives a move: its own, or one of the lines written in its place.
  static bool writes_a_move(const ReadLine& line) {
    if (!line.moves.empty()) return true;
    for (const ReadLine& v : line.stop_variations)
      if (writes_a_move(v)) return true;
    return false;
  }

  // The comments of a line that writes no move, its variations' included.
  void orphan_comments(const ReadLine& line, const PgnLine& written) {
    for (const std::string& c : written.lead_comments) out.comment(clean_comment(c));
    if (!line.stopped) return;
    const PgnMove& stopped = written.moves[line.moves.size()];
    for (size_t v = 0; v < line.stop_variations.size(); ++v)
      orphan_comments(line.stop_variations[v], stopped.variations[v]);
  }

  // Writes a line; `more` are lines from the same start, written as variations of its first
  // move. Variations nest at most kMaxVariationDepth deep (the reader refuses deeper games), so
  // this recursion is bounded.
  void write_line(const ReadLine& line, const PgnLine& written, const std::vector<Line>& more) {
    for (const std::string& c : written.lead_comments) out.comment(clean_comment(c));
    for (size_t i = 0; i < line.moves.size(); ++i) {
      const ReadMove& m = line.moves[i];
      bool fallback = false;
      if (to == Notation::kDescriptive) {
        out.move(m.ply, checked_descriptive_text(m.at, m.rec, ws, fallback));
      } else {
        out.move(m.ply, move_text(to, m.at.pos, m.rec));
      }
      for (int n : m.written->nags) out.nag(n);
      for (const std::string& c : m.written->comments) {
        if (clean_comment(c) != kFallbackMark) out.comment(clean_comment(c));  // written anew
      }
      if (fallback) {
        ++stats.fallbacks;
        out.comment(kFallbackMark);
      }
      std::vector<Line> variations;
      for (size_t v = 0; v < m.variations.size(); ++v)
        variations.emplace_back(&m.variations[v], &m.written->variations[v]);
      if (i == 0) variations.insert(variations.end(), more.begin(), more.end());
      // A variation of which nothing can be written is left out: an empty "()" would make
      // other readers refuse the file. Its comments are kept with the move's own, before the
      // variations, where reading the output back puts them.
      for (const Line& v : variations)
        if (!writes_a_move(*v.first)) orphan_comments(*v.first, *v.second);
      for (const Line& v : variations) {
        if (!writes_a_move(*v.first)) continue;
        out.open_variation();
        write_line(*v.first, *v.second, {});
        out.close_variation();
      }
    }
    // A line that stopped at a move goes on with the variations written for that move (they
    // start where it would have been played): the first in its place, the others as its
    // variations. So are lines given for an empty line's first move.
    std::vector<Line> pending;
    if (line.moves.empty()) pending = more;
    if (line.stopped) {
      const PgnMove& stopped = written.moves[line.moves.size()];
      for (size_t v = 0; v < line.stop_variations.size(); ++v)
        pending.emplace_back(&line.stop_variations[v], &stopped.variations[v]);
    }
    if (pending.empty()) return;
    write_line(*pending[0].first, *pending[0].second,
               std::vector<Line>(pending.begin() + 1, pending.end()));
  }
};

}  // namespace

std::string write_game(const PgnGame& game, const ReadLine& read, Notation to,
                       ConvertStats& stats) {
  std::string text;
  for (const auto& t : game.tags) text += tag_line(t.first, t.second);
  if (!game.tags.empty()) text += "\n";
  LineWriter w{to, stats, {}, {}};
  w.write_line(read, game.main, {});
  text += w.out.finish(game.result.empty() ? "*" : game.result);
  return text;
}

std::string convert_text(const std::string& name, const std::string& text, Notation to,
                         std::FILE* report, ConvertStats& stats) {
  std::string result;
  PgnReader reader(text);
  PgnGame game;
  PgnError error;
  notation::Workspace ws;
  const ReadOptions keep{true};
  for (;;) {
    int got = reader.next(game, error);
    if (got == 0) break;
    ReadLine read;
    std::vector<LineStop> stops;
    ReadCounts counts;
    if (got < 0 || !read_game(game, ws, keep, read, stops, counts, error)) {
      ++stats.games_skipped;
      std::fprintf(report, "%s\n", skipped_game_report(name, error).c_str());
      continue;
    }
    for (const Resolved& r : counts.resolved) {
      ++stats.resolved;
      std::fprintf(report, "kly-pgn: %s:%d: %s: %s\n", name.c_str(), r.line, r.move.c_str(),
                   resolved_text(r).c_str());
    }
    for (const LineStop& s : stops) {
      ++stats.lines_stopped;
      std::fprintf(report, "kly-pgn: %s:%d: %s: %s; its line is written up to it\n", name.c_str(),
                   s.line, s.move.c_str(), s.reason.c_str());
    }
    if (game.damage_line != 0) {
      ++stats.lines_stopped;
      std::fprintf(report, "kly-pgn: %s:%d: %s: the game is written up to it\n", name.c_str(),
                   game.damage_line, game.damage.c_str());
    }
    if (!result.empty()) result += "\n";
    result += write_game(game, read, to, stats);
    ++stats.games;
  }
  return result;
}

}  // namespace kly::pgn
