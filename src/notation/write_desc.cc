/*
 * Builds descriptive candidates from a DescWriter (the piece and captured letters and both squares
 * read from the mover's side) by joining a source form, the connector and a target form in the
 * order of kMovePairs or kCapturePairs. Each joined text replaces the workspace texts and goes
 * through PARSEDESC and MATCHMOVE; the first exact match ends the search.
 */
#include "notation/write_desc.h"

#include <cctype>
#include <iterator>
#include <string>

#include "chess/move_match.h"
#include "notation/parse_desc.h"

namespace kly::notation {

namespace {

// How a square reads from the mover's side: its wing, its file name and its rank digit.
struct DescSquare {
  char wing, file, rank;
};

DescSquare desc_square(int sq, uint8_t side) {
  // Squares count from 21 in rows of ten: 21 gives c 0 and r 0, read as wing Q, file R and rank 8
  // for white or 1 for black; try_pairs checks is_playing_square first, so c and r stay within 0
  // to 7.
  int c = (sq - 21) % 10, r = (sq - 21) / 10;
  return {"QQQQKKKK"[c], "RNBQKBNR"[c], (side == chess::kWhite ? "87654321" : "12345678")[r]};
}

// The writer variables of one record.
struct DescWriter {
  char piece, captured;
  DescSquare from, to;
};

// Source forms S1..S7 (index 1..7); an empty text where a form is for pawns only.
std::string source_form(const DescWriter& w, int form) {
  const DescSquare& s = w.from;
  bool pawn = w.piece == 'P';
  switch (form) {
    // A knight on KN1 gives, for forms 1 to 7, N, empty, KN, empty, N/1, N/N and N/N1.
    case 1: return {w.piece};
    // Pawn-only forms come back empty for other pieces, and the joined text then begins with the
    // connector.
    case 2: return pawn ? std::string{s.file, w.piece} : std::string();
    case 3: return {s.wing, w.piece};
    case 4: return pawn ? std::string{s.wing, s.file, w.piece} : std::string();
    case 5: return {w.piece, '/', s.rank};
    case 6: return {w.piece, '/', s.file};
    default: return {w.piece, '/', s.file, s.rank};
  }
}

// Capture target forms T1..T7 and move target forms T9, T10.
std::string target_form(const DescWriter& w, int form) {
  const DescSquare& t = w.to;
  bool pawn = w.captured == 'P';
  switch (form) {
    case 1: return {w.captured};
    case 2: return pawn ? std::string{t.file, w.captured} : std::string();
    case 3: return {t.wing, w.captured};
    case 4: return pawn ? std::string{t.wing, t.file, w.captured} : std::string();
    case 5: return {w.captured, '/', t.rank};
    case 6: return {w.captured, '/', t.file};
    case 7: return {w.captured, '/', t.file, t.rank};
    // Form 8 is unused; for a move to KB3, forms 9 and 10 give B3 and KB3.
    case 9: return {t.file, t.rank};
    default: return {t.wing, t.file, t.rank};
  }
}

struct FormPair {
  int8_t source, target;
};

// Each of the 49 pairings of forms 1 to 7 appears once: the bare and wing forms of both parts
// first, the slash forms later.
constexpr FormPair kCapturePairs[] = {
    {1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {3, 1}, {3, 2},
    {3, 3}, {3, 4}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {5, 1}, {6, 1}, {5, 2}, {6, 2},
    {5, 3}, {6, 3}, {5, 4}, {6, 4}, {1, 5}, {1, 6}, {2, 5}, {2, 6}, {3, 5}, {3, 6},
    {4, 5}, {4, 6}, {1, 7}, {2, 7}, {3, 7}, {4, 7}, {7, 1}, {7, 2}, {7, 3}, {7, 4},
    {5, 5}, {6, 5}, {5, 6}, {6, 6}, {5, 7}, {6, 7}, {7, 5}, {7, 6}, {7, 7},
};
static_assert(std::size(kCapturePairs) == 49);

// Every source form with each of the two square forms, so N-B3 comes before KN-KB3.
constexpr FormPair kMovePairs[] = {
    {1, 9}, {1, 10}, {2, 9}, {2, 10}, {3, 9}, {3, 10}, {4, 9},
    {4, 10}, {5, 9}, {5, 10}, {6, 9}, {6, 10}, {7, 9}, {7, 10},
};
static_assert(std::size(kMovePairs) == 14);

DescWriter writer_of(const chess::GameState& g, const chess::MoveRecord& rec) {
  // Upper-cased because the parser reads descriptive text upper case; a blank PC stays blank, and
  // no move form uses it.
  auto up = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
  return {up(rec.PM[0]), up(rec.PC[0]), desc_square(rec.src, g.side),
          desc_square(rec.dst, g.side)};
}

template <size_t N>
int try_pairs(const chess::GameState& g, Workspace& ws, const chess::MoveRecord& rec,
              const FormPair (&pairs)[N], char connector) {
  if (!chess::is_playing_square(rec.src) || !chess::is_playing_square(rec.dst)) return 0;
  DescWriter w = writer_of(g, rec);
  int count = 0;
  for (const FormPair& p : pairs) {
    std::string text = source_form(w, p.source) + connector + target_form(w, p.target);
    set_texts(ws, text.c_str());
    count = PARSEDESC(g, ws) == 0 ? chess::MATCHMOVE(g, ws.parsed) : 0;
    // Only a candidate whose one match is this very move will do.
    if (count == 1 && ws.parsed.matched_src == rec.src && ws.parsed.matched_dst == rec.dst)
      return 1;
  }
  // One match on other squares gives 0, so 1 is kept for a taken candidate.
  return count == 1 ? 0 : count;
}

}  // namespace

int DESCMOVES(const chess::GameState& g, Workspace& ws, const chess::MoveRecord& rec) {
  return try_pairs(g, ws, rec, kMovePairs, '-');
}

int DESCCAPTURES(const chess::GameState& g, Workspace& ws, const chess::MoveRecord& rec) {
  return try_pairs(g, ws, rec, kCapturePairs, 'x');
}

void WRITEDESC(const chess::GameState& g, Workspace& ws, chess::MoveRecord& rec) {
  if (rec.flags & chess::kResultMask) return;
  if (rec.flags & chess::kCastleKingSide) {
    chess::set_field(rec.DN, 10, "O-O");
    return;
  }
  if (rec.flags & chess::kCastleQueenSide) {
    chess::set_field(rec.DN, 10, "O-O-O");
    return;
  }
  // Either en passant flag gets the fixed text without any search.
  if (rec.flags & (chess::kEnPassant | chess::kEnPassantLeft)) {
    chess::set_field(rec.DN, 10, "PxP ep");
    return;
  }
  int found = rec.PC[0] == ' ' ? DESCMOVES(g, ws, rec) : DESCCAPTURES(g, ws, rec);
  if (found != 1) return;
  PADTEXT(ws);
  chess::set_field(rec.DN, 10, ws.move);
}

}  // namespace kly::notation
