#include "pgn/game_replay.h"

#include "pgn/note_text.h"

namespace kly::pgn {

namespace {

// Sorts comments into result entries (at point) and note text.
void sort_comments(const std::vector<std::string>& comments, const ReadPoint& at,
                   notation::Workspace& ws, std::vector<chess::MoveRecord>& results,
                   std::string* note) {
  for (const std::string& c : comments) {
    std::vector<std::string> words;
    std::string text = split_comment(clean_comment(c), words);
    for (const std::string& w : words) {
      chess::MoveRecord rec;
      if (read_result_word(at, ws, w, rec)) {
        results.push_back(rec);
      } else {
        text = result_part(w) + (text.empty() ? "" : " " + text);  // not a word: plain text
      }
    }
    if (note == nullptr || text.empty()) continue;
    if (!note->empty()) *note += ' ';
    *note += text;
  }
}

bool read_line(const PgnLine& line, const ReadPoint& start, notation::Workspace& ws,
               ReadLine& out, PgnError& error) {
  sort_comments(line.lead_comments, start, ws, out.lead_results, nullptr);
  ReadPoint at = start;
  for (const PgnMove& written : line.moves) {
    ReadMove rm;
    rm.written = &written;
    rm.at = at;
    std::string why;
    if (!read_move(at, ws, written, rm.rec, rm.move, why)) {
      error.line = written.line;
      error.message = why;
      return false;
    }
    for (const PgnLine& v : written.variations) {
      rm.variations.emplace_back();
      if (!read_line(v, at, ws, rm.variations.back(), error)) return false;
    }
    ReadPoint next = next_point(at, rm.rec, rm.move);
    sort_comments(written.comments, next, ws, rm.results, &rm.note);
    out.moves.push_back(std::move(rm));
    at = next;
  }
  return true;
}

}  // namespace

bool read_game(const PgnGame& game, notation::Workspace& ws, ReadLine& out, PgnError& error) {
  out = ReadLine{};
  const std::string* fen = game.tag("FEN");
  const std::string* setup = game.tag("SetUp");
  if ((fen && fen->rfind("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", 0) != 0) ||
      (setup && *setup == "1" && fen == nullptr)) {
    error.line = game.line;
    error.message = "the game starts from a set-up position; only games from the start are read";
    return false;
  }
  return read_line(game.main, start_point(), ws, out, error);
}

}  // namespace kly::pgn
