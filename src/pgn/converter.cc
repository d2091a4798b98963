#include "pgn/converter.h"

#include "notation/workspace.h"
#include "pgn/move_text.h"
#include "pgn/note_text.h"
#include "pgn/pgn_reader.h"
#include "pgn/pgn_writer.h"

namespace kly::pgn {

namespace {

void write_line(const ReadLine& line, const PgnLine& written, int ply, Notation to,
                MoveTextWriter& out) {
  for (const std::string& c : written.lead_comments) out.comment(clean_comment(c));
  for (const ReadMove& m : line.moves) {
    out.move(ply, move_text(to, m.at.pos, m.rec));
    for (int n : m.written->nags) out.nag(n);
    for (const std::string& c : m.written->comments) out.comment(clean_comment(c));
    for (size_t v = 0; v < m.variations.size(); ++v) {
      out.open_variation();
      write_line(m.variations[v], m.written->variations[v], ply, to, out);
      out.close_variation();
    }
    ++ply;
  }
}

}  // namespace

std::string write_game(const PgnGame& game, const ReadLine& read, Notation to) {
  std::string text;
  for (const auto& t : game.tags) text += tag_line(t.first, t.second);
  if (!game.tags.empty()) text += "\n";
  MoveTextWriter out;
  write_line(read, game.main, 0, to, out);
  text += out.finish(game.result.empty() ? "*" : game.result);
  return text;
}

std::string convert_text(const std::string& name, const std::string& text, Notation to,
                         std::FILE* report, ConvertStats& stats) {
  std::string result;
  PgnReader reader(text);
  PgnGame game;
  PgnError error;
  notation::Workspace ws;
  for (;;) {
    int got = reader.next(game, error);
    if (got == 0) break;
    ReadLine read;
    if (got < 0 || !read_game(game, ws, read, error)) {
      ++stats.games_skipped;
      std::fprintf(report, "kly-pgn: %s:%d: game skipped: %s\n", name.c_str(), error.line,
                   error.message.c_str());
      continue;
    }
    if (!result.empty()) result += "\n";
    result += write_game(game, read, to);
    ++stats.games;
  }
  return result;
}

}  // namespace kly::pgn
