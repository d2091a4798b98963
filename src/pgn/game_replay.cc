#include "pgn/game_replay.h"

#include <sstream>

#include "pgn/fen_tag.h"
#include "pgn/note_text.h"
#include "pgn/text_codec.h"

namespace kly::pgn {

namespace {

std::string trimmed_text(const char* field) {
  std::string s(field);
  const size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

struct Replay {
  notation::Workspace& ws;
  const ReadOptions& options;
  std::vector<LineStop>& stops;
  ReadCounts& counts;

  // Sorts comments into result entries (at point) and note text.
  void sort_comments(const std::vector<std::string>& comments, const ReadPoint& at,
                     std::vector<chess::MoveRecord>& results, std::string* note) {
    // REQUIRES: note != nullptr.
    for (const std::string& c : comments) {
      std::vector<std::string> words;
      const std::string raw = options.keep_commands ? c : strip_commands(c, &counts.commands);
      std::string text = split_comment(clean_comment(raw), words);
      for (const std::string& w : words) {
        chess::MoveRecord rec;
        if (read_result_word(at, ws, w, rec)) {
          results.push_back(rec);
        } else {
          text = result_part(w) + (text.empty() ? "" : " " + text);  // not a word: plain text
        }
      }
      if (text.empty()) continue;
      if (!note->empty()) *note += ' ';
      *note += text;
    }
  }

  // Whether the moves of a line from `from` on can all be read from `at`, an ambiguous one
  // counting when exactly one of its candidates lets the rest be read. Each move read takes one
  // from budget; an empty budget answers false.
  bool rest_plays(const std::vector<PgnMove>& moves, size_t from, ReadPoint at, long& budget) {
    for (size_t i = from; i < moves.size(); ++i) {
      if (moves[i].null_move || --budget < 0) return false;
      chess::MoveRecord rec;
      chess::Move move;
      std::string why;
      std::vector<chess::Move> candidates;
      if (read_move(at, ws, moves[i], rec, move, why, &candidates)) {
        at = next_point(at, rec, move);
        continue;
      }
      int fits = 0;
      for (const chess::Move& c : candidates) {
        if (!read_move_as(at, ws, moves[i], c, rec, move, why)) continue;
        if (rest_plays(moves, i + 1, next_point(at, rec, move), budget)) ++fits;
        if (fits > 1 || budget < 0) return false;
      }
      return fits == 1;
    }
    return true;
  }

  // The one candidate of an ambiguous move (moves[index]) that lets the rest of the line be
  // played, read into rm; false when there is none or more than one.
  bool settle(const std::vector<PgnMove>& moves, size_t index, const ReadPoint& at,
              const std::vector<chess::Move>& candidates, ReadMove& rm) {
    long budget = kResolveBudget;
    const chess::Move* fit = nullptr;
    for (const chess::Move& c : candidates) {
      chess::MoveRecord rec;
      chess::Move move;
      std::string why;
      if (!read_move_as(at, ws, moves[index], c, rec, move, why)) continue;
      if (!rest_plays(moves, index + 1, next_point(at, rec, move), budget)) continue;
      if (fit != nullptr) return false;
      fit = &c;
    }
    if (fit == nullptr || budget < 0) return false;
    std::string why;
    return read_move_as(at, ws, moves[index], *fit, rm.rec, rm.move, why);
  }

  // Variations nest at most kMaxVariationDepth deep (the reader refuses deeper games), so this
  // recursion is bounded; a line's moves are a loop.
  void read_line(const PgnLine& line, const ReadPoint& start, int first_ply, ReadLine& out) {
    std::string lead;
    sort_comments(line.lead_comments, start, out.lead_results, &lead);
    ReadPoint at = start;
    int ply = first_ply;
    for (size_t index = 0; index < line.moves.size(); ++index) {
      const PgnMove& written = line.moves[index];
      ReadMove rm;
      rm.written = &written;
      rm.at = at;
      rm.ply = ply;
      std::string why;
      std::vector<chess::Move> candidates;
      bool ok = written.null_move
                    ? (why = "a null move ends its line", false)
                    : read_move(at, ws, written, rm.rec, rm.move, why, &candidates);
      if (!ok && candidates.size() > 1 && settle(line.moves, index, at, candidates, rm)) {
        ok = true;
        counts.resolved.push_back(Resolved{written.line, move_number(ply) + " " + written.text,
                                           trimmed_text(rm.rec.AN) + " (" +
                                               trimmed_text(rm.rec.DN) + ")"});
      }
      if (!ok) {
        if (index == 0 && !lead.empty())
          counts.lead_comments += static_cast<long>(line.lead_comments.size());
        out.stopped = true;
        out.stop = LineStop{written.line, move_number(ply) + " " + excerpt(written.text), why};
        stops.push_back(out.stop);
        for (const PgnLine& v : written.variations) {
          out.stop_variations.emplace_back();
          read_line(v, at, ply, out.stop_variations.back());
        }
        return;
      }
      for (const PgnLine& v : written.variations) {
        rm.variations.emplace_back();
        read_line(v, at, ply, rm.variations.back());
      }
      ReadPoint next = next_point(at, rm.rec, rm.move);
      std::string text = index == 0 ? lead : "";
      sort_comments(written.comments, next, rm.results, &text);
      rm.note = note_with_nags(written.nags, text);
      out.moves.push_back(std::move(rm));
      at = next;
      ++ply;
    }
    if (line.moves.empty() && !lead.empty())
      counts.lead_comments += static_cast<long>(line.lead_comments.size());
  }
};

}  // namespace

std::string resolved_text(const Resolved& r) {
  return "ambiguous as written; read as " + r.taken +
         ", the only one that lets the rest of the line be played";
}

std::string move_number(int ply) {
  return std::to_string(ply / 2 + 1) + (ply % 2 == 0 ? "." : "...");
}

bool game_start(const PgnGame& game, ReadPoint& at, int& first_ply, std::string& error) {
  at = start_point();
  first_ply = 0;
  const std::string* fen = game.tag("FEN");
  const std::string* setup = game.tag("SetUp");
  if (fen == nullptr) {
    if (setup && *setup == "1") {
      error = "SetUp tag without a FEN tag";
      return false;
    }
    return true;
  }
  if (!read_fen(*fen, at, error)) return false;
  // The move number is the FEN text's sixth field.
  std::istringstream in(*fen);
  std::string field;
  for (int i = 0; i < 5; ++i) in >> field;
  int number = 1;
  if (!(in >> number) || number < 1 || number > 5000) number = 1;
  first_ply = 2 * (number - 1) + (at.pos.side == chess::kBlack ? 1 : 0);
  return true;
}

bool read_game(const PgnGame& game, notation::Workspace& ws, const ReadOptions& options,
               ReadLine& out, std::vector<LineStop>& stops, ReadCounts& counts, PgnError& error) {
  out = ReadLine{};
  ReadPoint start;
  int first_ply = 0;
  if (!game_start(game, start, first_ply, error.message)) {
    error.line = game.line;
    return false;
  }
  Replay replay{ws, options, stops, counts};
  replay.read_line(game.main, start, first_ply, out);
  return true;
}

long count_moves(const ReadLine& line) {
  // Iterative: a long main line with variations on every move stays off the stack.
  long n = 0;
  std::vector<const ReadLine*> todo{&line};
  while (!todo.empty()) {
    const ReadLine* l = todo.back();
    todo.pop_back();
    n += static_cast<long>(l->moves.size());
    for (const ReadMove& m : l->moves)
      for (const ReadLine& v : m.variations) todo.push_back(&v);
    for (const ReadLine& v : l->stop_variations) todo.push_back(&v);
  }
  return n;
}

}  // namespace kly::pgn
