/*
 * Reads and writes FEN texts for StdPosition. parse_placement walks the first field from rank 8
 * down to rank 1 and places each piece. parse_fen splits the text on whitespace, has the board
 * checked by standard_position_problem, and reads the side, castling letters and en passant
 * square, each fault giving its own message. It drops castling rights whose king or rook is not
 * home and copies into pos only on success. fen_of writes a position back, with the counters fixed
 * at "0 1".
 */
#include "pgn/fen.h"

#include <sstream>
#include <vector>

namespace kly::pgn {

namespace {

bool parse_placement(const std::string& text, chess::Board& board, std::string& error) {
  // file is the next file to fill, so 9 means the rank is full; for "3p4" it goes 1, 4, 5 (after
  // the p on file 4), then 9.
  int rank = 8, file = 1;
  for (char c : text) {
    if (c == '/') {
      // A '/' is taken only after a full rank and never after rank 1, so a ninth rank is refused.
      if (file != 9 || rank == 1) {
        error = "rank " + std::to_string(rank) + " does not hold 8 squares";
        return false;
      }
      --rank;
      file = 1;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
      if (file > 9) {
        error = "rank " + std::to_string(rank) + " holds more than 8 squares";
        return false;
      }
    } else {
      const uint8_t code = chess::PIECECODE(c);
      if (code == chess::kEmpty) {
        error = std::string("'") + c + "' is no piece letter";
        return false;
      }
      if (file > 8) {
        error = "rank " + std::to_string(rank) + " holds more than 8 squares";
        return false;
      }
      board[chess::square_of(file, rank)] = code;
      ++file;
    }
  }
  if (rank != 1 || file != 9) {
    error = "the placement does not describe 8 ranks of 8 squares";
    return false;
  }
  return true;
}

}  // namespace

bool parse_fen(const std::string& text, StdPosition& pos, std::string& error) {
  std::istringstream in(text);
  std::vector<std::string> fields;
  for (std::string f; in >> f;) fields.push_back(f);
  if (fields.size() < 2 || fields.size() > 6) {
    error = "a FEN text has 2 to 6 fields (placement, side, castling, en passant, counters)";
    return false;
  }
  StdPosition p;
  if (!parse_placement(fields[0], p.board, error)) return false;
  // standard_position_problem gives an empty text for a usable board, and that also clears error.
  error = chess::standard_position_problem(p.board);
  if (!error.empty()) return false;
  if (fields[1] == "w") {
    p.side = chess::kWhite;
  } else if (fields[1] == "b") {
    p.side = chess::kBlack;
  } else {
    error = "the side to move is \"" + fields[1] + "\", not w or b";
    return false;
  }
  p.castling = 0;
  // A missing or "-" field gives no rights; a repeated letter only sets the same bit again.
  if (fields.size() > 2 && fields[2] != "-") {
    for (char c : fields[2]) {
      if (c == 'K') p.castling |= kWhiteKingSide;
      else if (c == 'Q') p.castling |= kWhiteQueenSide;
      else if (c == 'k') p.castling |= kBlackKingSide;
      else if (c == 'q') p.castling |= kBlackQueenSide;
      else {
        error = "\"" + fields[2] + "\" is no castling field";
        return false;
      }
    }
  }
  // A right whose king or rook has left its square cannot be used: it is dropped.
  const auto keep = [&](uint8_t right, int king, int rook, uint8_t side) {
    if (p.board[king] != (chess::kKing | side) || p.board[rook] != (chess::kRook | side))
      p.castling = static_cast<uint8_t>(p.castling & ~right);
  };
  keep(kWhiteKingSide, 95, 98, chess::kWhite);
  keep(kWhiteQueenSide, 95, 91, chess::kWhite);
  keep(kBlackKingSide, 25, 28, chess::kBlack);
  keep(kBlackQueenSide, 25, 21, chess::kBlack);
  p.ep_landing = 0;
  if (fields.size() > 3 && fields[3] != "-") {
    const std::string& ep = fields[3];
    // With white to move, black has just stepped two squares, so the square must be on rank 6;
    // with black to move it must be on rank 3.
    const char want = p.side == chess::kWhite ? '6' : '3';
    if (ep.size() != 2 || ep[0] < 'a' || ep[0] > 'h' || ep[1] != want) {
      error = "\"" + ep + "\" is no en passant square for the side to move";
      return false;
    }
    p.ep_landing = static_cast<uint8_t>(chess::square_of(ep[0] - 'a' + 1, ep[1] - '0'));
  }
  // pos is left untouched when any check fails.
  pos = p;
  return true;
}

std::string fen_of(const StdPosition& pos) {
  std::string out = chess::fen_placement(pos.board);
  out += pos.side == chess::kWhite ? " w " : " b ";
  std::string rights;
  if (pos.castling & kWhiteKingSide) rights += 'K';
  if (pos.castling & kWhiteQueenSide) rights += 'Q';
  if (pos.castling & kBlackKingSide) rights += 'k';
  if (pos.castling & kBlackQueenSide) rights += 'q';
  out += rights.empty() ? "-" : rights;
  out += ' ';
  // The square is written whenever one is set, whether or not any capture there is possible.
  out += pos.ep_landing ? chess::square_name(pos.ep_landing) : "-";
  out += " 0 1";
  return out;
}

}  // namespace kly::pgn
