/*
 * Reads algebraic move text in two steps. ALGSYNTAX checks it against the algebraic grammar or
 * marks it en passant, and ALGFIELDS splits it by length into source and target descriptions.
 * PARSEALG runs them on the typed text, in its original case, after clearing the parsed move. It
 * then has FINDSQUARES resolve both descriptions on the board, while en passant texts go to
 * en_passant_source instead.
 */
#include "notation/parse_alg.h"

#include <cstring>

#include "chess/move_match.h"
#include "notation/grammar.h"
#include "notation/parse_desc.h"

namespace kly::notation {

using chess::ParsedMove;
using chess::SquareDesc;

namespace {

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_file(char c) { return c >= 'a' && c <= 'h'; }

}  // namespace

int ALGSYNTAX(Workspace& ws) {
  ParsedMove& pm = ws.parsed;
  pm.castling = 0;
  pm.en_passant = 0;
  pm.result = 0;
  pm.result_word = chess::kNoResultWord;
  char upper[kMoveTextMax + 2];
  size_t n = std::strlen(ws.move);
  // The copy includes the terminator (i reaches n), so the searches below stop at the text's end.
  for (size_t i = 0; i <= n; ++i)
    upper[i] = ws.move[i] >= 'a' && ws.move[i] <= 'z' ? static_cast<char>(ws.move[i] - 32)
                                                      : ws.move[i];
  // Both spellings are looked for in upper case, so exd6ep and exd6 e.p. both qualify, and such a
  // text skips the grammar.
  if (std::strstr(upper, "EP") != nullptr || std::strstr(upper, "E.P.") != nullptr) {
    pm.en_passant = 1;
    return 0;
  }
  return grammar_accepts(kAlgGrammar, ws.move) ? 0 : -1;
}

int ALGFIELDS(Workspace& ws) {
  ParsedMove& pm = ws.parsed;
  SquareDesc& src = pm.source;
  SquareDesc& dst = pm.target;
  const char* c = ws.move;
  size_t n = std::strlen(c);
  if (n < 2 || n > 6) return -1;
  // By length: 2 e4, 3 Nf3 or ed5, 4 Nxf3, exd5 or Nbd2, 5 Nbxd2 or Ng1f3, 6 Ng1xf3.
  switch (n) {
    case 2:
      src.piece = chess::kPawn;
      pm.connector = '-';
      break;
    case 3:
      if (is_upper(c[0])) {
        src.piece = PIECETYPE(c[0]);
        pm.connector = ' ';
      } else {
        src.piece = chess::kPawn;
        src.file = c[0];
        pm.connector = 'x';
      }
      break;
    case 4:
      if (c[1] == 'x') {
        pm.connector = 'x';
        if (is_upper(c[0])) {
          src.piece = PIECETYPE(c[0]);
        } else {
          src.piece = chess::kPawn;
          src.file = c[0];
        }
      } else {
        pm.connector = ' ';
        src.piece = PIECETYPE(c[0]);
        (is_digit(c[1]) ? src.rank : src.file) = c[1];
      }
      break;
    case 5:
      src.piece = PIECETYPE(c[0]);
      if (c[2] == 'x') {
        pm.connector = 'x';
        (is_digit(c[1]) ? src.rank : src.file) = c[1];
      } else {
        pm.connector = ' ';
        src.file = c[1];
        src.rank = c[2];
      }
      break;
    default:  // 6
      src.piece = PIECETYPE(c[0]);
      src.file = c[1];
      src.rank = c[2];
      pm.connector = 'x';
      break;
  }
  // Everything before the capture mark or the two target characters: Nxf3 gives 1, Nbxd2 2, Ng1xf3
  // 3, ed5 1 and e4 0.
  size_t source_len = n == 2 ? 0 : (pm.connector == 'x' && n != 3 ? n - 3 : n - 2);
  // The source part is the piece letter and the file or rank that follows it.
  set_desc_text(src, c, source_len);
  dst.file = c[n - 2];
  dst.rank = c[n - 1];
  set_desc_text(dst, c + n - 2, 2);
  return 0;
}

int PARSEALG(const chess::GameState& g, Workspace& ws) {
  chess::clear_parsed(ws.parsed, true);
  // The typed text is copied back because set_typed_text upper-cased ws.move, and this grammar
  // needs lower-case files.
  copy_text(ws.move, ws.typed);
  if (ALGSYNTAX(ws) != 0) return -1;
  ParsedMove& pm = ws.parsed;
  if (pm.en_passant) {
    // A text that begins with a file and the capture mark (exd6ep) names its capturing pawn.
    if (is_file(ws.move[0]) && ws.move[1] == 'x') pm.source.file = ws.move[0];
    return en_passant_source(g, ws);
  }
  if (ALGFIELDS(ws) != 0) return -1;
  chess::FINDSQUARES(g, true, pm.source, chess::kRoleSource);
  chess::FINDSQUARES(g, true, pm.target, chess::kRoleTarget);
  return 0;
}

}  // namespace kly::notation
