#include "pgn/fen.h"

#include <sstream>
#include <vector>

#include "chess/move_record.h"

namespace kly::pgn {

namespace {

uint8_t rights_from_board(const chess::Board& b) {
  uint8_t r = 0;
  const uint8_t wk = chess::kKing, wr = chess::kRook;
  const uint8_t bk = chess::kBlack | chess::kKing, br = chess::kBlack | chess::kRook;
  if (b[95] == wk && b[98] == wr) r |= kWhiteKingSide;
  if (b[95] == wk && b[91] == wr) r |= kWhiteQueenSide;
  if (b[25] == bk && b[28] == br) r |= kBlackKingSide;
  if (b[25] == bk && b[21] == br) r |= kBlackQueenSide;
  return r;
}

}  // namespace

bool read_fen(const std::string& fen, ReadPoint& at, std::string& error) {
  std::istringstream in(fen);
  std::string placement, side, rights = "-", ep = "-";
  in >> placement >> side >> rights >> ep;
  at = start_point();
  StdPosition& pos = at.pos;
  chess::board_from_string(pos.board, chess::kBlankPosition);
  int rank = 8, file = 1, kings[2] = {0, 0};
  for (char c : placement) {
    if (c == '/') {
      if (file != 9 || rank == 1) break;
      --rank;
      file = 1;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
    } else {
      const uint8_t code = chess::PIECECODE(c);
      if (code == chess::kEmpty || file > 8) {
        error = "FEN \"" + fen + "\" is not a position";
        return false;
      }
      if ((code & 0x0F) == chess::kKing) ++kings[code == chess::kKing ? 0 : 1];
      pos.board[chess::square_of(file, rank)] = code;
      ++file;
    }
    if (file > 9) break;
  }
  if (rank != 1 || file != 9 || (side != "w" && side != "b")) {
    error = "FEN \"" + fen + "\" is not a position";
    return false;
  }
  if (kings[0] != 1 || kings[1] != 1) {
    error = "FEN \"" + fen + "\" does not have one king of each side";
    return false;
  }
  pos.side = side == "b" ? chess::kBlack : chess::kWhite;
  pos.castling = 0;
  const uint8_t home = rights_from_board(pos.board);
  for (char c : rights) {
    if (c == 'K') pos.castling |= kWhiteKingSide;
    if (c == 'Q') pos.castling |= kWhiteQueenSide;
    if (c == 'k') pos.castling |= kBlackKingSide;
    if (c == 'q') pos.castling |= kBlackQueenSide;
  }
  pos.castling &= home;  // a right without its king and rook at home cannot be used
  pos.ep_landing = 0;
  if (ep.size() == 2 && ep[0] >= 'a' && ep[0] <= 'h' && (ep[1] == '3' || ep[1] == '6')) {
    const int landing = chess::square_of(ep[0] - 'a' + 1, ep[1] - '0');
    const bool white_moved = ep[1] == '3';
    if (white_moved == (pos.side == chess::kBlack)) {
      pos.ep_landing = static_cast<uint8_t>(landing);
      // The double step before, as the program's matcher reads en passant from it.
      at.before.src = static_cast<uint8_t>(white_moved ? landing + 10 : landing - 10);
      at.before.dst = static_cast<uint8_t>(white_moved ? landing - 10 : landing + 10);
      at.before.PM[0] = white_moved ? 'P' : 'p';
      at.before.stored = 1;
    }
  }
  return true;
}

std::string fen_text(const StdPosition& pos, int move_number) {
  std::string out = chess::fen_placement(pos.board);
  out += pos.side == chess::kBlack ? " b " : " w ";
  std::string rights;
  if (pos.castling & kWhiteKingSide) rights += 'K';
  if (pos.castling & kWhiteQueenSide) rights += 'Q';
  if (pos.castling & kBlackKingSide) rights += 'k';
  if (pos.castling & kBlackQueenSide) rights += 'q';
  out += rights.empty() ? "-" : rights;
  out += " " + (pos.ep_landing ? chess::square_name(pos.ep_landing) : std::string("-"));
  out += " 0 " + std::to_string(move_number);
  return out;
}

namespace {

bool parse_placement(const std::string& text, chess::Board& board, std::string& error) {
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
  chess::board_from_string(p.board, chess::kBlankPosition);
  if (!parse_placement(fields[0], p.board, error)) return false;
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
  p.castling &= rights_from_board(p.board);
  p.ep_landing = 0;
  if (fields.size() > 3 && fields[3] != "-") {
    const std::string& ep = fields[3];
    const char want = p.side == chess::kWhite ? '6' : '3';
    if (ep.size() != 2 || ep[0] < 'a' || ep[0] > 'h' || ep[1] != want) {
      error = "\"" + ep + "\" is no en passant square for the side to move";
      return false;
    }
    p.ep_landing = static_cast<uint8_t>(chess::square_of(ep[0] - 'a' + 1, ep[1] - '0'));
  }
  pos = p;
  return true;
}

StdPosition position_of_key(const std::string& key) {
  StdPosition pos;
  chess::board_from_string(pos.board, key.substr(0, 64).c_str());
  pos.side = key.size() > 64 && key[64] == 'B' ? chess::kBlack : chess::kWhite;
  pos.castling = rights_from_board(pos.board);
  pos.ep_landing = 0;
  return pos;
}

}  // namespace kly::pgn
