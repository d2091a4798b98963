/*
 * Reads a game's FEN tag into a ReadPoint to start replay from. It is more lenient than parse_fen:
 * a bad castling or en passant field is ignored rather than reported, and rights are masked by
 * castling_rights_at_home. For an en passant square it also sets at.before to the double step that
 * made it.
 */
#include "pgn/fen_tag.h"

#include <sstream>

#include "chess/board.h"
#include "chess/full_rules.h"
#include "pgn/text_codec.h"

namespace kly::pgn {

bool read_fen(const std::string& fen, ReadPoint& at, std::string& error) {
  std::istringstream in(fen);
  // Extraction stops at the first missing field, so a missing castling or en passant field keeps
  // "-", and a missing side stays empty and fails the check below.
  std::string placement, side, rights = "-", ep = "-";
  in >> placement >> side >> rights >> ep;
  at = start_point();
  chess::Position& pos = at.pos;
  chess::board_from_string(pos.board, chess::kBlankPosition);
  int rank = 8, file = 1, kings[2] = {0, 0};
  for (char c : placement) {
    if (c == '/') {
      // A '/' after a rank that is not full stops the walk, and the check after the loop then
      // finds file is not 9.
      if (file != 9 || rank == 1) break;
      --rank;
      file = 1;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
    } else {
      const uint8_t code = chess::PIECECODE(c);
      if (code == chess::kEmpty || file > 8) {
        error = "FEN \"" + excerpt(fen) + "\" is not a position";
        return false;
      }
      // A king code without side bits counts as white's and any other king as black's.
      if ((code & 0x0F) == chess::kKing) ++kings[code == chess::kKing ? 0 : 1];
      pos.board[chess::square_of(file, rank)] = code;
      ++file;
    }
    if (file > 9) break;
  }
  if (rank != 1 || file != 9 || (side != "w" && side != "b")) {
    error = "FEN \"" + excerpt(fen) + "\" is not a position";
    return false;
  }
  if (kings[0] != 1 || kings[1] != 1) {
    error = "FEN \"" + excerpt(fen) + "\" does not have one king of each side";
    return false;
  }
  pos.side = side == "b" ? chess::kBlack : chess::kWhite;
  pos.castling = 0;
  const uint8_t home = chess::castling_rights_at_home(pos.board);
  for (char c : rights) {
    if (c == 'K') pos.castling |= chess::kWhiteKingSide;
    if (c == 'Q') pos.castling |= chess::kWhiteQueenSide;
    if (c == 'k') pos.castling |= chess::kBlackKingSide;
    if (c == 'q') pos.castling |= chess::kBlackQueenSide;
  }
  pos.castling &= home;  // a right without its king and rook at home cannot be used
  pos.ep_landing = 0;
  if (ep.size() == 2 && ep[0] >= 'a' && ep[0] <= 'h' && (ep[1] == '3' || ep[1] == '6')) {
    const int landing = chess::square_of(ep[0] - 'a' + 1, ep[1] - '0');
    const bool white_moved = ep[1] == '3';
    // A rank 3 square is taken only with black to move, and a rank 6 square only with white to
    // move; otherwise no square is set.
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

}  // namespace kly::pgn
