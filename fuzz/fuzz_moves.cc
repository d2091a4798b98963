// Feeds arbitrary texts to both move parsers and the matcher on assorted boards, then writes and
// makes whatever move they accept. Input: one byte choosing the board (a fixed position, or one
// built from the next 64 bytes), one byte for the side, three bytes for the move before (source,
// destination, piece letter), then the typed text. Taking back any accepted move other than en
// passant (which trusts the move before) must restore the board.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/make_move.h"
#include "chess/move_match.h"
#include "notation/move_entry.h"
#include "notation/parse_alg.h"
#include "notation/parse_desc.h"
#include "notation/write_alg.h"
#include "notation/write_desc.h"

namespace {

using namespace kly;

const char* const kBoards[] = {
    chess::kInitialBoardString,
    "r   k  rpppq ppp  n  n    b p     B P      N  N  PPPQ PPPR   K  R",
    "    k       P        p         Pp      p P        p  P  P K      ",
    " n  k  NQ     Q  p     p P b   BbP  pP R  n  r  P  q   BK  R   r",
    "                                                                ",
};

class NullPainter : public chess::SquarePainter {
 public:
  void draw_square(int, uint8_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  std::vector<chess::MoveRecord> list(chess::kMoveListSize);
  for (chess::MoveRecord& r : list) chess::clear_record(r);
  chess::GameState g;
  g.moves = list.data();
  g.current = 3;
  size_t at = 0;
  uint8_t choice = data[at++];
  if ((choice & 0x80) && size - at >= 64) {
    const char* letters = " PBNRQKpbnrqk";
    std::string s(64, ' ');
    for (int i = 0; i < 64; ++i) s[i] = letters[data[at++] % 13];
    chess::board_from_string(g.board, s.c_str());
  } else {
    chess::board_from_string(g.board, kBoards[choice % std::size(kBoards)]);
  }
  if (size - at < 4) return 0;
  g.side = (data[at++] & 1) ? chess::kBlack : chess::kWhite;
  chess::MoveRecord& before = list[g.current - 1];
  before.src = data[at++];
  before.dst = data[at++];
  before.PM[0] = static_cast<char>(data[at++]);

  std::string typed(reinterpret_cast<const char*>(data + at), size - at);
  typed = typed.substr(0, typed.find('\0'));

  notation::Workspace ws;
  // The parsers on their own, on the raw text.
  notation::set_texts(ws, typed.c_str());
  if (notation::PARSEDESC(g, ws) == 0) chess::MATCHMOVE(g, ws.parsed);
  notation::set_texts(ws, typed.c_str());
  if (notation::PARSEALG(g, ws) == 0) chess::MATCHMOVE(g, ws.parsed);

  // The whole entry path.
  notation::set_typed_text(ws, typed.c_str());
  if (notation::read_move_text(g, ws) != notation::EntryVerdict::kAccepted) return 0;
  chess::MoveRecord rec;
  chess::clear_record(rec);
  if (notation::fill_move_record(g, ws, rec)) notation::add_promotion(rec, chess::kPromoQueen);
  notation::WRITEDESC(g, ws, rec);
  notation::WRITEALG(g, ws, rec);
  const std::string board = chess::board_string(g.board);
  NullPainter painter;
  chess::MAKEMOVE(g, painter, rec);
  chess::UNMAKEMOVE(g, painter, rec);
  if (!chess::board_ok(g.board).empty()) std::abort();
  if (!(rec.flags & chess::kEnPassant) && chess::board_string(g.board) != board) std::abort();
  return 0;
}
