#include "pgn/converter.h"

#include "notation/workspace.h"
#include "pgn/move_text.h"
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

  // Variations nest at most kMaxVariationDepth deep (the reader refuses deeper games), so this
  // recursion is bounded.
  void write_line(const ReadLine& line, const PgnLine& written) {
    for (const std::string& c : written.lead_comments) out.comment(clean_comment(c));
    for (const ReadMove& m : line.moves) {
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
      for (size_t v = 0; v < m.variations.size(); ++v) {
        out.open_variation();
        write_line(m.variations[v], m.written->variations[v]);
        out.close_variation();
      }
    }
  }
};

}  // namespace

std::string write_game(const PgnGame& game, const ReadLine& read, Notation to,
                       ConvertStats& stats) {
  std::string text;
  for (const auto& t : game.tags) text += tag_line(t.first, t.second);
  if (!game.tags.empty()) text += "\n";
  LineWriter w{to, stats, {}, {}};
  w.write_line(read, game.main);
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
      std::fprintf(report, "kly-pgn: %s:%d: game skipped: %s\n", name.c_str(), error.line,
                   error.message.c_str());
      continue;
    }
    for (const LineStop& s : stops) {
      ++stats.lines_stopped;
      std::fprintf(report, "kly-pgn: %s:%d: %s: %s; the line is written up to it\n", name.c_str(),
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
