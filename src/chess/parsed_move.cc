/*
 * Resets a parsed move to its defaults before a parse, without touching the fields MATCHMOVE and
 * EPTEST last set.
 */
#include "chess/parsed_move.h"

namespace kly::chess {

void clear_parsed(ParsedMove& pm, bool algebraic) {
  pm.connector = ' ';
  pm.castling = 0;
  pm.castle_side = kCastleQueen;
  pm.en_passant = 0;
  pm.result = 0;
  pm.result_word = kNoResultWord;
  pm.algebraic = algebraic ? 1 : 0;
  pm.source = SquareDesc{};
  pm.target = SquareDesc{};
}

}  // namespace kly::chess
