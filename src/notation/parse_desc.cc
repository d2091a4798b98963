/*
 * Reads English descriptive move text into the workspace's parsed move in fixed steps:
 * SPECIALWORDS settles castling, en passant and result words or else checks the grammar, SPLITDESC
 * cuts the text at its connector, DESCFIELDS fills piece, wing, file and rank of both parts, and
 * FINDSQUARES gives each part its candidate squares. Each step leaves the parsed move for the
 * next.
 */
#include "notation/parse_desc.h"

#include <cstring>

#include "chess/move_match.h"
#include "notation/grammar.h"

namespace kly::notation {

using chess::ParsedMove;
using chess::SquareDesc;

namespace {

// One result word: the text the move must start with, the result code put in the parsed move, and
// the word kind stored beside it.
struct ResultWordRule {
  const char* word;
  uint16_t code;
  uint8_t which;
};

// Checked in this order; only the first strlen(word) characters of the text count.
constexpr ResultWordRule kResultWords[] = {
    {"CHECKMATE", chess::kResultCheckmate, chess::kWordCheckmate},
    {"STALEMATE", chess::kResultStalemate, chess::kWordStalemate},
    {"DRAW", chess::kResultDraw, chess::kWordDraw},
    {"RESIGN", chess::kResultResign, chess::kWordResign},
    {"FORFEIT", chess::kResultForfeit, chess::kWordForfeit},
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Source part: lengths 1 to 4.
int read_source(SquareDesc& d) {
  const char* s = d.text;
  switch (d.length) {
    case 1:
      d.piece = PIECETYPE(s[0]);
      return 0;
    case 2:
      d.piece = PIECETYPE(s[1]);
      (s[1] == 'P' ? d.file : d.wing) = s[0];
      return 0;
    case 3:
      // N/5 gives a rank and N/B a file; otherwise three letters such as QRP are wing, file and
      // piece.
      if (s[1] == '/') {
        d.piece = PIECETYPE(s[0]);
        (is_digit(s[2]) ? d.rank : d.file) = s[2];
      } else {
        d.wing = s[0];
        d.file = s[1];
        d.piece = PIECETYPE(s[2]);
      }
      return 0;
    case 4:
      d.piece = PIECETYPE(s[0]);
      d.file = s[2];
      d.rank = s[3];
      return 0;
    default:
      return -1;
  }
}

// Target part after "-": a square, lengths 2 and 3.
int read_move_target(SquareDesc& d) {
  const char* t = d.text;
  if (d.length == 2) {
    d.file = t[0];
    d.rank = t[1];
    return 0;
  }
  if (d.length == 3) {
    d.wing = t[0];
    d.file = t[1];
    d.rank = t[2];
    return 0;
  }
  return -1;
}

}  // namespace

uint8_t PIECETYPE(char c) {
  // The '\0' guard matters because strchr would find the terminator and give 7; 'N' sits at place
  // 2 and gives 3.
  const char* p = c != '\0' ? std::strchr("PBNRQK", c) : nullptr;
  return p ? static_cast<uint8_t>(p - "PBNRQK" + 1) : 0x50;
}

int SPECIALWORDS(Workspace& ws) {
  ParsedMove& pm = ws.parsed;
  pm.castling = 0;
  pm.en_passant = 0;
  pm.result = 0;
  pm.result_word = chess::kNoResultWord;
  const char* t = ws.move;
  // O-O has its terminator at index 3 and O-O-O a '-' there, which picks the side.
  if (std::strcmp(t, "O-O") == 0 || std::strcmp(t, "O-O-O") == 0) {
    pm.castling = 1;
    pm.castle_side = t[3] == '\0' ? chess::kCastleKing : chess::kCastleQueen;
    return 0;
  }
  if (std::strcmp(t, "PxP EP") == 0) {
    copy_text(ws.move, "PxP ep");
    pm.en_passant = 1;
    return 0;
  }
  for (const ResultWordRule& r : kResultWords) {
    // A prefix match, so DRAWN also counts as the word DRAW.
    if (std::strncmp(t, r.word, std::strlen(r.word)) == 0) {
      pm.result = r.code;
      pm.result_word = r.which;
      return 0;
    }
  }
  return grammar_accepts(kDescGrammar, t) ? 0 : -1;
}

void SPLITDESC(Workspace& ws) {
  ParsedMove& pm = ws.parsed;
  const char* t = ws.move;
  // P-K4 gives cut 1: source P, connector '-', target K4; NxP gives source N and target P.
  size_t cut = std::strcspn(t, "x-");
  set_desc_text(pm.source, t, cut);
  // Without a connector the target is emptied and the connector set to ' ', which DESCFIELDS
  // refuses.
  if (t[cut] == '\0') {
    pm.connector = ' ';
    set_desc_text(pm.target, "", 0);
    return;
  }
  pm.connector = t[cut];
  set_desc_text(pm.target, t + cut + 1, std::strlen(t + cut + 1));
}

int DESCFIELDS(Workspace& ws) {
  ParsedMove& pm = ws.parsed;
  if (read_source(pm.source) != 0) return -1;
  if (pm.connector == '-') return read_move_target(pm.target);
  if (pm.connector != 'x') return -1;  // no connector: the target is empty
  // A captured piece is read like a source part of one to four characters (P, QR, N/5, P/K5).
  return read_source(pm.target);
}

void set_desc_text(SquareDesc& d, const char* text, size_t n) {
  // Clamped so the terminator still fits in the text buffer.
  if (n > chess::kDescTextSize - 1) n = chess::kDescTextSize - 1;
  std::memcpy(d.text, text, n);
  d.text[n] = '\0';
  d.length = static_cast<int16_t>(n);
}

int en_passant_source(const chess::GameState& g, Workspace& ws) {
  const chess::MoveRecord* before = chess::move_before(g);
  if (before == nullptr) return -1;
  char pm_letter = before->PM[0];
  // 'P' gives kPawn | kBlack and 'p' plain kPawn; any other letter means the move before was no
  // pawn move, so -1.
  if (pm_letter != 'P' && pm_letter != 'p') return -1;
  ws.parsed.source.piece = pm_letter == 'P' ? static_cast<uint8_t>(chess::kPawn | chess::kBlack)
                                            : chess::kPawn;
  chess::FINDSQUARES(g, ws.parsed.algebraic != 0, ws.parsed.source, chess::kRoleSource);
  return 0;
}

int PARSEDESC(const chess::GameState& g, Workspace& ws) {
  chess::clear_parsed(ws.parsed, false);
  if (SPECIALWORDS(ws) != 0) return -1;
  ParsedMove& pm = ws.parsed;
  // Results and castling need no squares, and en passant fills only the source.
  if (pm.result != 0 || pm.castling) return 0;
  if (pm.en_passant) return en_passant_source(g, ws);
  SPLITDESC(ws);
  if (DESCFIELDS(ws) != 0) return -1;
  chess::FINDSQUARES(g, false, pm.source, chess::kRoleSource);
  chess::FINDSQUARES(g, false, pm.target, chess::kRoleTarget);
  return 0;
}

}  // namespace kly::notation
