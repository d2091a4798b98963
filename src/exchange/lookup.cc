/*
 * Answers a position lookup from a notebook. position_of_line reads a typed line of moves as a
 * game's move text and replays it to get the position and its move rows. lookup_position then
 * reads the rows stored under that position's key in stored order, writes each move's two texts
 * and its note, and, when max_lines is positive, goes through the stored lines that reach the key.
 * It marks the line whose row keys equal those of the given rows. lookup_text and lookup_json only
 * format the LookupResult that lookup_position fills.
 */
#include "exchange/lookup.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "chess/fen.h"
#include "movedb/lookup_lines.h"
#include "movedb/notes_store.h"
#include "movedb/row_access.h"
#include "movedb/schema.h"
#include "movedb/stored_positions.h"
#include "notation/write_alg.h"
#include "notation/write_desc.h"
#include "pgn/game_replay.h"
#include "pgn/move_reader.h"
#include "pgn/move_writer.h"
#include "pgn/note_text.h"
#include "pgn/pgn_reader.h"
#include "pgn/text_codec.h"

namespace kly::exchange {

using movedb::MoveOrder;
using pgn::PgnMove;
using pgn::ReadPoint;
using chess::Move;
using chess::Position;
using movedb::StoredRow;
using pgn::descriptive_text;
using chess::fen_text;
using chess::is_legal;
using movedb::is_result_row;
using pgn::next_point;
using pgn::note_comment;
using chess::play;
using movedb::position_key;
using movedb::position_rows;
using chess::san_text;
using pgn::start_point;
using chess::start_position;
using pgn::std_move_of;
using pgn::utf8_from_cp437;

namespace {

// Only trailing blanks are dropped ("e4   " gives "e4"); a field of blanks alone gives "".
std::string trimmed_field(const char* field) {
  std::string s(field);
  const size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

// A game state over the row's position (no move before it).
chess::GameState state_of(const chess::MoveRecord& rec, chess::MoveRecord (&list)[2]) {
  chess::GameState g;
  chess::board_from_string(g.board, rec.FRS);
  // Any TURN not starting with 'B' is taken as White to move.
  g.side = rec.TURN[0] == 'B' ? chess::kBlack : chess::kWhite;
  chess::clear_record(list[0]);
  chess::clear_record(list[1]);
  g.moves = list;
  g.current = 2;
  return g;
}

// Both texts of a stored row: the standard ones where the full rules allow the move in pos
// (promotion piece, en passant and check marks written out), else the row's own texts, written
// by the program's writers where the row has none.
void texts_of(const chess::Position* pos, const chess::MoveRecord& row, std::string& alg,
              std::string& desc) {
  // Standard texts need a known position, a row that is not a result entry, and a move the full
  // rules allow; find_lines passes nullptr once a line has gone wrong, so each later row falls
  // back to its stored texts.
  if (pos != nullptr && !movedb::is_result_row(row) && chess::is_legal(*pos, std_move_of(row))) {
    alg = chess::san_text(*pos, std_move_of(row));
    desc = descriptive_text(*pos, row);
    return;
  }
  // A copy, so the caller's row is untouched; the writers fill only the copy's blank fields.
  chess::MoveRecord rec = row;
  if (!movedb::is_result_row(rec) &&
      (trimmed_field(rec.DN).empty() || trimmed_field(rec.AN).empty())) {
    chess::MoveRecord list[2];
    // The writers get a state built over the row's own board and side; list must live as long as
    // g, which points into it.
    chess::GameState g = state_of(rec, list);
    notation::Workspace ws;
    if (trimmed_field(rec.DN).empty()) notation::WRITEDESC(g, ws, rec);
    if (trimmed_field(rec.AN).empty()) notation::WRITEALG(g, ws, rec);
  }
  desc = trimmed_field(rec.DN);
  // A result row carries its word in the descriptive field only, so that text serves both
  // notations.
  alg = movedb::is_result_row(rec) ? desc : trimmed_field(rec.AN);
}

std::string note_of(movedb::Database& db, const chess::MoveRecord& rec) {
  // Exactly five characters are compared; a note number of all zeros means the move has no note,
  // and nothing is loaded.
  if (std::string(rec.NOTENUM, 5) == "00000") return "";
  movedb::Note note;
  movedb::LOADNOTE(db, rec, note);
  std::vector<std::string> lines;
  // Every line of the note, blank ones included, goes to note_comment to be joined, and the joined
  // text is converted from code page 437 to UTF-8 for output.
  for (int i = 0; i < movedb::kNoteLines; ++i) lines.push_back(note.line(i));
  return utf8_from_cp437(note_comment(lines));
}

std::string row_key(const chess::MoveRecord& rec) {
  // move_key writes into a 70-byte buffer and exactly 69 bytes are taken, so keys compare by those
  // bytes whatever they hold.
  char key[70];
  movedb::move_key(rec, key);
  return std::string(key, 69);
}

// "1. e4 e5 2. Nf3" from the texts of a line that starts at the initial position.
std::string numbered(const std::vector<std::string>& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (!out.empty()) out += ' ';
    // Even indexes open a new move number: {"e4","e5","Nf3"} gives index 0 "1. e4", index 1 "e5",
    // index 2 gets 2/2+1 = 2, so "2. Nf3"; White's move is taken to come first.
    if (i % 2 == 0) out += std::to_string(i / 2 + 1) + ". ";
    out += texts[i];
  }
  return out;
}

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string padded(const std::string& s, size_t width) {
  // A text shorter than width is filled out with blanks ("e4" at 8 gets 6 blanks); one at or over
  // width gets a single blank so the next column never touches it.
  return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

// The lines into `target` as lookup lists them: the first max_lines in full, the rest counted.
void find_lines(movedb::Database& db, const std::string& target,
                const std::vector<chess::MoveRecord>& given, int max_lines, LookupResult& out) {
  // Every line is fetched first; those beyond max_lines are only counted, never written out.
  const std::vector<std::vector<movedb::StoredRow>> found = movedb::stored_lines(db, target);
  std::vector<std::string> given_keys;
  // The given line is matched by row keys, so only a line with the same rows, in the same order
  // and of the same length, is marked.
  for (const chess::MoveRecord& r : given) given_keys.push_back(row_key(r));
  for (const std::vector<movedb::StoredRow>& line : found) {
    if (static_cast<int>(out.lines.size()) >= max_lines) {
      ++out.more_lines;
      continue;
    }
    std::vector<std::string> alg, desc, keys;
    // Each line is replayed from the initial position so its moves can be checked and written in
    // standard form.
    chess::Position pos = chess::start_position();
    bool legal = true;  // the full rules allow the line so far
    for (const movedb::StoredRow& row : line) {
      std::string a, d;
      const chess::Move m = std_move_of(row.rec);
      // Once one move fails, legal stays false: pos no longer advances, since later moves cannot
      // be checked from a position the rules never reached, and those rows use their stored texts.
      legal = legal && chess::is_legal(pos, m);
      texts_of(legal ? &pos : nullptr, row.rec, a, d);
      if (legal) chess::play(pos, m);
      alg.push_back(a);
      desc.push_back(d);
      keys.push_back(row_key(row.rec));
    }
    out.lines.push_back(LookupLine{numbered(alg), numbered(desc), keys == given_keys});
  }
}

}  // namespace

// On every false return line is empty and pos is the initial position, since both are reset first
// and rows are copied only after every check has passed; a text that holds no game (reader result
// 0) is the initial position with an empty line.
bool position_of_line(const std::string& moves, chess::Position& pos,
                      std::vector<chess::MoveRecord>& line, std::string& error) {
  // Read as a game's move text is: move numbers, marks and the forms of hand-typed files.
  pgn::PgnReader reader(moves);
  pgn::PgnGame game;
  pgn::PgnError perr;
  line.clear();
  pos = chess::start_position();
  const int got = reader.next(game, perr);
  if (got == 0) return true;
  // A read error reports the reader's message; a game read with damage reports game.damage.
  if (got < 0 || game.damage_line != 0) {
    error = got < 0 ? perr.message : game.damage;
    return false;
  }
  notation::Workspace ws;
  pgn::ReadLine read;
  std::vector<pgn::LineStop> stops;
  pgn::ReadCounts counts;
  if (!pgn::read_game(game, ws, pgn::ReadOptions{}, read, stops, counts, perr)) {
    error = perr.message;
    return false;
  }
  if (read.stopped) {
    // The message names the move where replay stopped, as "move <move>: <reason>".
    error = "move " + read.stop.move + ": " + read.stop.reason;
    return false;
  }
  for (const pgn::ReadMove& m : read.moves) line.push_back(m.rec);
  if (!read.moves.empty()) {
    const pgn::ReadMove& last = read.moves.back();
    // The position after the last move comes from that move's recorded point plus the move itself;
    // with no moves pos stays the start.
    pos = next_point(last.at, last.rec, last.move).pos;
  }
  return true;
}

LookupResult lookup_position(movedb::Database& db, const chess::Position& pos,
                             const std::vector<chess::MoveRecord>& given, int max_lines) {
  LookupResult out;
  out.pos = pos;
  // Rows are found by a key built from the board and the side to move, so the same board with the
  // other side to move is a different entry.
  const std::string key = movedb::position_key(pos.board, pos.side);
  for (const movedb::StoredRow& row : movedb::position_rows(db, key, movedb::MoveOrder::kStored)) {
    LookupMove m;
    // Each move's texts are checked against the asked position itself.
    texts_of(&pos, row.rec, m.algebraic, m.descriptive);
    m.result = movedb::is_result_row(row.rec);
    m.note = note_of(db, row.rec);
    out.moves.push_back(m);
  }
  // No lines asked: the one seek above is all.
  if (max_lines > 0) find_lines(db, key, given, max_lines, out);
  return out;
}

std::string lookup_text(const LookupResult& r) {
  // Each move row is the algebraic text padded to 8, the descriptive to 12, then "(result)" and
  // the note: "e4" and "P-K4" with no note print as "  e4      P-K4".
  std::string out = "Position: " + chess::fen_text(r.pos, 1) + " (" +
                    (r.pos.side == chess::kWhite ? "White" : "Black") + " to move)\n";
  if (r.moves.empty()) {
    out += "No moves stored for this position.\n";
  } else {
    out += std::to_string(r.moves.size()) + (r.moves.size() == 1 ? " move" : " moves") +
           " stored, in the order they were stored:\n";
    for (const LookupMove& m : r.moves) {
      std::string row = "  " + padded(m.algebraic, 8) + padded(m.descriptive, 12);
      if (m.result) row += "(result)";
      if (!m.note.empty()) row += m.note;
      // Padding left at the end, when no mark or note follows, is cut off.
      out += row.substr(0, row.find_last_not_of(' ') + 1) + "\n";
    }
  }
  if (!r.lines.empty()) {
    out += "Reached in the notebook by:\n";
    for (const LookupLine& l : r.lines) {
      out += "  " + l.algebraic + "  (" + l.descriptive + ")";
      if (l.given) out += "  [the line given]";
      out += "\n";
    }
    // The count of further lines is printed only under a listed line.
    if (r.more_lines > 0) out += "  and " + std::to_string(r.more_lines) + " more\n";
  }
  return out;
}

std::string lookup_json(const LookupResult& r) {
  // JSON is built by hand; every text goes through json_string, so notes must be UTF-8 by now.
  std::string out = "{\"fen\": " + json_string(chess::fen_text(r.pos, 1)) + ", \"side\": " +
                    json_string(r.pos.side == chess::kWhite ? "white" : "black") + ",\n \"moves\": [";
  for (size_t i = 0; i < r.moves.size(); ++i) {
    const LookupMove& m = r.moves[i];
    out += i ? ",\n  " : "\n  ";
    out += "{\"algebraic\": " + json_string(m.algebraic) + ", \"descriptive\": " +
           json_string(m.descriptive) + ", \"note\": " + json_string(m.note) +
           ", \"result\": " + (m.result ? "true" : "false") + "}";
  }
  // An empty array is written as "[]" with no line breaks inside.
  out += r.moves.empty() ? "],\n \"lines\": [" : "\n ],\n \"lines\": [";
  for (size_t i = 0; i < r.lines.size(); ++i) {
    const LookupLine& l = r.lines[i];
    out += i ? ",\n  " : "\n  ";
    out += "{\"algebraic\": " + json_string(l.algebraic) + ", \"descriptive\": " +
           json_string(l.descriptive) + ", \"given\": " + (l.given ? "true" : "false") + "}";
  }
  out += r.lines.empty() ? "]" : "\n ]";
  // more_lines is always present, 0 when lines were not looked for.
  out += ",\n \"more_lines\": " + std::to_string(r.more_lines) + "}\n";
  return out;
}

}  // namespace kly::exchange
