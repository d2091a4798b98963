/*
 * Writes a Position as FEN text and reads a user's FEN text strictly. Reading splits the text on
 * whitespace and fills a blank board from the placement. It refuses boards standard chess cannot
 * hold, then reads the side, the castling letters and the en passant square. The caller's position
 * is assigned only after every field passed, so any failure leaves it unchanged.
 */
#include "chess/fen.h"

#include <sstream>
#include <vector>

#include "chess/board.h"

namespace kly::chess {

std::string fen_text(const Position& pos, int move_number) {
  std::string out = fen_placement(pos.board);
  out += pos.side == kBlack ? " b " : " w ";
  std::string rights;
  if (pos.castling & kWhiteKingSide) rights += 'K';
  if (pos.castling & kWhiteQueenSide) rights += 'Q';
  if (pos.castling & kBlackKingSide) rights += 'k';
  if (pos.castling & kBlackQueenSide) rights += 'q';
  out += rights.empty() ? "-" : rights;
  // ep_landing is the square a capturing pawn lands on; after 1.e4 it is e3, cell 75.
  out += " " + (pos.ep_landing ? square_name(pos.ep_landing) : std::string("-"));
  // The half-move clock is always written as 0.
  out += " 0 " + std::to_string(move_number);
  return out;
}

namespace {

// A field as an error quotes it: a long one is cut (a message never echoes a page of input).
std::string quoted(const std::string& field) {
  constexpr size_t kLongest = 60;
  return field.size() <= kLongest ? field : field.substr(0, kLongest) + "...";
}

bool parse_placement(const std::string& text, Board& board, std::string& error) {
  // file is the next square to fill, 1 to 9; 9 means the rank is full. A slash needs a full rank
  // and a rank below it.
  int rank = 8, file = 1;
  for (char c : text) {
    if (c == '/') {
      if (file != 9 || rank == 1) {
        error = "rank " + std::to_string(rank) + " does not hold 8 squares";
        return false;
      }
      --rank;
      file = 1;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
      // A digit may fill the rank exactly but not pass it: on an empty rank "44" reaches file 9,
      // while "45" fails.
      if (file > 9) {
        error = "rank " + std::to_string(rank) + " holds more than 8 squares";
        return false;
      }
    } else {
      const uint8_t code = PIECECODE(c);
      if (code == kEmpty) {
        error = std::string("'") + c + "' is no piece letter";
        return false;
      }
      // A piece letter after a full rank is a ninth square.
      if (file > 8) {
        error = "rank " + std::to_string(rank) + " holds more than 8 squares";
        return false;
      }
      board[square_of(file, rank)] = code;
      ++file;
    }
  }
  // Catches too few ranks or a short last rank; a text of seven ranks ends on rank 2.
  if (rank != 1 || file != 9) {
    error = "the placement does not describe 8 ranks of 8 squares";
    return false;
  }
  return true;
}

}  // namespace

bool parse_fen(const std::string& text, Position& pos, std::string& error) {
  std::istringstream in(text);
  std::vector<std::string> fields;
  // Fields are split on any whitespace, so extra blanks between them are accepted.
  for (std::string f; in >> f;) fields.push_back(f);
  if (fields.size() < 2 || fields.size() > 6) {
    error = "a FEN text has 2 to 6 fields (placement, side, castling, en passant, counters)";
    return false;
  }
  Position p;
  // Starting blank makes every square the placement skips empty.
  board_from_string(p.board, kBlankPosition);
  if (!parse_placement(fields[0], p.board, error)) return false;
  error = standard_position_problem(p.board);
  if (!error.empty()) return false;
  if (fields[1] == "w") {
    p.side = kWhite;
  } else if (fields[1] == "b") {
    p.side = kBlack;
  } else {
    error = "the side to move is \"" + quoted(fields[1]) + "\", not w or b";
    return false;
  }
  p.castling = 0;
  if (fields.size() > 2 && fields[2] != "-") {
    for (char c : fields[2]) {
      if (c == 'K') p.castling |= kWhiteKingSide;
      else if (c == 'Q') p.castling |= kWhiteQueenSide;
      else if (c == 'k') p.castling |= kBlackKingSide;
      else if (c == 'q') p.castling |= kBlackQueenSide;
      else {
        error = "\"" + quoted(fields[2]) + "\" is no castling field";
        return false;
      }
    }
  }
  // Castling letters whose king or rook is not at home are dropped, not refused.
  p.castling &= castling_rights_at_home(p.board);
  p.ep_landing = 0;
  if (fields.size() > 3 && fields[3] != "-") {
    const std::string& ep = fields[3];
    // White to move can only capture onto rank 6, Black onto rank 3; no pawn is required to stand
    // next to the square.
    const char want = p.side == kWhite ? '6' : '3';
    if (ep.size() != 2 || ep[0] < 'a' || ep[0] > 'h' || ep[1] != want) {
      error = "\"" + quoted(ep) + "\" is no en passant square for the side to move";
      return false;
    }
    p.ep_landing = static_cast<uint8_t>(square_of(ep[0] - 'a' + 1, ep[1] - '0'));
  }
  pos = p;
  return true;
}

}  // namespace kly::chess
