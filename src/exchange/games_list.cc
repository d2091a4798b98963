/*
 * Lists the kept games that pass through a position and prints the listing. list_games brings the
 * position index up to date with the games files before asking it, then fetches each found game's
 * summary in the index's order. games_list_text and games_list_json render the same listing as
 * aligned columns or as one JSON object, writing each next move in standard algebraic notation
 * from the listed position.
 */
#include "exchange/games_list.h"

#include <cstdio>

#include "chess/fen.h"

namespace kly::exchange {

namespace {

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string padded(const std::string& s, size_t width) {
  // A text as long as the width or longer still gets one trailing space, so columns never run
  // together; width 8 and "Nf3" gives five spaces of padding.
  return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

// A negative percent() is written as null rather than as a number.
std::string score_json(const movedb::Score& s) {
  return "\"games\": " + std::to_string(s.games) + ", \"wins\": " + std::to_string(s.wins) +
         ", \"draws\": " + std::to_string(s.draws) + ", \"losses\": " + std::to_string(s.losses) +
         ", \"percent\": " + (s.percent() < 0 ? std::string("null") : std::to_string(s.percent()));
}

}  // namespace

GamesListing list_games(movedb::GamesFiles& games, movedb::GamesPositions& index,
                        const chess::Position& pos) {
  index.refresh(games);
  GamesListing out;
  out.pos = pos;
  out.found = index.games_through(pos);
  for (uint32_t id : out.found.ids) out.games.push_back(games.summary(id));
  return out;
}

std::string score_text(const movedb::Score& s) {
  std::string text = std::to_string(s.games) + (s.games == 1 ? " game" : " games");
  text += ": +" + std::to_string(s.wins) + " =" + std::to_string(s.draws) + " -" +
          std::to_string(s.losses);
  if (s.percent() >= 0) text += " (" + std::to_string(s.percent()) + "%)";
  return text;
}

std::string games_list_text(const GamesListing& l) {
  std::string out = "Position: " + chess::fen_text(l.pos, 1) + "\n";
  out += "Kept games through it, scored for " +
         std::string(l.pos.side == chess::kWhite ? "White" : "Black") + ": " +
         score_text(l.found.total) + "\n";
  // With no games through the position, only the two header lines are printed.
  if (l.found.total.games == 0) return out;
  for (const movedb::NextMoveCount& m : l.found.moves)
    out += "  " + padded(chess::san_text(l.pos, m.move), 8) + score_text(m.score) + "\n";
  if (l.found.ended_here > 0)
    out += "  (" + std::to_string(l.found.ended_here) + " ended here)\n";
  out += "Games:\n";
  for (const movedb::GameSummary& g : l.games)
    out += "  " + padded(std::to_string(g.id), 7) + padded(g.roster[4], 20) + padded(g.roster[5], 20) +
           padded(g.roster[6], 8) + padded(g.roster[2], 11) + g.roster[0] + "\n";
  return out;
}

std::string games_list_json(const GamesListing& l) {
  std::string out = "{\"fen\": " + json_string(chess::fen_text(l.pos, 1)) + ", \"side\": " +
                    json_string(l.pos.side == chess::kWhite ? "white" : "black") + ", " +
                    score_json(l.found.total) + ", \"ended_here\": " +
                    std::to_string(l.found.ended_here) + ",\n \"moves\": [";
  bool first = true;
  for (const movedb::NextMoveCount& m : l.found.moves) {
    // Each element starts on its own line, with the comma put before every element but the first.
    out += first ? "\n  " : ",\n  ";
    first = false;
    out += "{\"move\": " + json_string(chess::san_text(l.pos, m.move)) + ", " +
           score_json(m.score) + "}";
  }
  out += "],\n \"list\": [";
  first = true;
  for (const movedb::GameSummary& g : l.games) {
    out += first ? "\n  " : ",\n  ";
    first = false;
    out += "{\"id\": " + std::to_string(g.id) + ", \"white\": " + json_string(g.roster[4]) +
           ", \"black\": " + json_string(g.roster[5]) + ", \"result\": " +
           json_string(g.roster[6]) + ", \"date\": " + json_string(g.roster[2]) +
           ", \"event\": " + json_string(g.roster[0]) + "}";
  }
  return out + "]}\n";
}

}  // namespace kly::exchange
