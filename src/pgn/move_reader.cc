#include "pgn/move_reader.h"

#include <cctype>
#include <vector>

#include "chess/move_match.h"
#include "notation/move_entry.h"
#include "pgn/move_forms.h"
#include "pgn/pgn_reader.h"
#include "notation/write_alg.h"
#include "notation/write_desc.h"

namespace kly::pgn {

namespace {

using notation::EntryVerdict;

bool is_file(char c) { return c >= 'a' && c <= 'h'; }

bool kept(const chess::SquareDesc& d, int sq) {
  const int n = chess::kept_count(d);
  for (int i = 0; i < n; ++i)
    if (d.squares[i] == sq) return true;
  return false;
}

// The legal moves among those the matcher lets the parsed text stand for. An algebraic pawn
// text names its file, which the en passant word does not carry: `pawn_file` keeps to it.
std::vector<chess::Move> legal_candidates(const chess::GameState& g, const chess::ParsedMove& pm,
                                      const chess::Position& pos, char pawn_file) {
  std::vector<chess::Move> out;
  for (const chess::Move& m : chess::legal_moves(pos)) {
    if (m.flags & (chess::kCastleKingSide | chess::kCastleQueenSide)) continue;
    if (pm.en_passant) {
      if (!(m.flags & chess::kEnPassant) || !kept(pm.source, m.src)) continue;
      if (pawn_file && chess::file_of(m.src) != pawn_file - 'a' + 1) continue;
    } else {
      if (m.flags & chess::kEnPassant) continue;
      if (!kept(pm.source, m.src) || !kept(pm.target, m.dst)) continue;
      if (!chess::movement_test(g, pm.source.piece, pm.connector, m.src, m.dst)) continue;
    }
    // A promotion stands once for all four pieces.
    bool seen = false;
    for (const chess::Move& o : out) seen = seen || (o.src == m.src && o.dst == m.dst);
    if (!seen) out.push_back(m);
  }
  return out;
}

// Descriptive names of the files a to h, as a pawn is named by them ("KBP").
constexpr const char* kFileWords[8] = {"QR", "QN", "QB", "Q", "K", "KB", "KN", "KR"};

// "PxP", or a pawn named by its file taking a pawn ("KBPxP"): file gets the file's letter.
bool descriptive_pawn_capture(const std::string& text, char& file) {
  std::string up;
  for (char c : text) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  file = 0;
  if (up.size() < 3 || up.compare(up.size() - 3, 3, "PXP") != 0) return false;
  const std::string pawn = up.substr(0, up.size() - 3);
  if (pawn.empty()) return true;
  for (int f = 0; f < 8; ++f) {
    if (pawn == kFileWords[f]) {
      file = static_cast<char>('a' + f);
      return true;
    }
  }
  return false;
}

bool blank(const char* field) {
  for (; *field; ++field)
    if (*field != ' ') return false;
  return true;
}

}  // namespace

ReadPoint start_point() {
  ReadPoint p;
  p.pos = chess::start_position();
  chess::clear_record(p.before);
  return p;
}

chess::GameState game_state_at(const ReadPoint& at, chess::MoveRecord (&list)[2]) {
  chess::GameState g;
  g.board = at.pos.board;
  g.side = at.pos.side;
  chess::clear_record(list[0]);
  list[1] = at.before;
  g.moves = list;
  g.current = 2;
  return g;
}

namespace {

// The written move read as move entry reads a typed one. When the text fits more than one legal
// move, those moves are given in candidates.
bool read_as_typed(const ReadPoint& at, notation::Workspace& ws, const PgnMove& written,
                   chess::MoveRecord& rec, chess::Move& move, std::string& error,
                   std::vector<chess::Move>& candidates) {
  chess::MoveRecord list[2];
  chess::GameState g = game_state_at(at, list);
  const std::string& text = written.text;
  if (text.size() > static_cast<size_t>(notation::kMoveTextMax)) {
    error = "not a move";
    return false;
  }
  const bool algebraic_pawn = text.size() >= 2 && is_file(text[0]);
  std::string typed = text;
  char desc_file = 0;
  const bool desc_pawn_capture = descriptive_pawn_capture(text, desc_file);
  if (written.ep_mark && desc_pawn_capture) typed = "PxP EP";
  notation::set_typed_text(ws, typed.c_str());
  EntryVerdict verdict = notation::read_move_text(g, ws);
  // A capture onto the square a double step passed over is en passant in standard texts.
  if (verdict == EntryVerdict::kNotValid && at.pos.ep_landing != 0 &&
      (desc_pawn_capture || (algebraic_pawn && text.find('x') != std::string::npos))) {
    notation::set_typed_text(ws, algebraic_pawn ? (text + "ep").c_str() : "PxP EP");
    verdict = notation::read_move_text(g, ws);
  }
  switch (verdict) {
    case EntryVerdict::kUnreadable:
      error = "not a move";
      return false;
    case EntryVerdict::kNotValid:
      error = "not a legal move";
      return false;
    default:
      break;
  }
  if (ws.parsed.result != 0) {
    error = "a result word, not a move";
    return false;
  }
  bool by_legality = false;
  if (verdict == EntryVerdict::kAmbiguous) {
    std::vector<chess::Move> c =
        legal_candidates(g, ws.parsed, at.pos, algebraic_pawn ? text[0] : desc_file);
    if (c.size() != 1) {
      error = c.empty() ? "not a legal move" : "ambiguous here";
      if (c.size() > 1) candidates = c;
      return false;
    }
    ws.parsed.matched_src = c[0].src;
    ws.parsed.matched_dst = c[0].dst;
    if (c[0].flags & chess::kEnPassant) ws.parsed.ep_left = (c[0].flags & chess::kEnPassantLeft) ? 1 : 0;
    by_legality = true;
  }
  chess::clear_record(rec);
  const bool promotes = notation::fill_move_record(g, ws, rec);
  if (promotes && written.promotion == 0) {
    error = "needs its promotion piece (=Q, =R, =B or =N)";
    return false;
  }
  if (!promotes && written.promotion != 0) {
    error = "not a promotion";
    return false;
  }
  if (promotes) {
    const char answer[2] = {written.promotion, '\0'};
    notation::add_promotion(rec, notation::promotion_flag(answer));
  }
  move = chess::Move{rec.src, rec.dst, rec.flags};
  if (desc_file && (rec.flags & chess::kEnPassant) && chess::file_of(rec.src) != desc_file - 'a' + 1) {
    error = "not a legal move";  // "KBPxP e.p." names the capturing pawn's file
    return false;
  }
  if (!chess::is_legal(at.pos, move)) {
    error = "not a legal move";
    return false;
  }
  // Completed as a typed move is: letters from the board, the missing notation written.
  rec.PM[0] = chess::PIECECHR(g.board[rec.src]);
  rec.PC[0] = chess::PIECECHR(g.board[rec.dst]);
  if (by_legality) chess::set_field(ws.parsed.algebraic ? rec.AN : rec.DN, ws.parsed.algebraic ? 6 : 10, "");
  if (blank(rec.DN)) notation::WRITEDESC(g, ws, rec);
  if (blank(rec.AN)) notation::WRITEALG(g, ws, rec);
  return true;
}

}  // namespace

bool read_move(const ReadPoint& at, notation::Workspace& ws, const PgnMove& written,
               chess::MoveRecord& rec, chess::Move& move, std::string& error,
               std::vector<chess::Move>* ambiguous) {
  std::vector<chess::Move> candidates;
  if (read_as_typed(at, ws, written, rec, move, error, candidates)) return true;
  if (candidates.empty()) {
    // The forms move entry does not take, read on the board.
    candidates = lenient_moves(at.pos, written.text);
    if (candidates.size() == 1) {
      if (ambiguous != nullptr) ambiguous->clear();
      return read_move_as(at, ws, written, candidates[0], rec, move, error);
    }
    if (candidates.size() > 1) error = "ambiguous here";
  }
  if (ambiguous != nullptr) *ambiguous = candidates;
  return false;
}

bool read_move_as(const ReadPoint& at, notation::Workspace& ws, const PgnMove& written,
                  const chess::Move& choice, chess::MoveRecord& rec, chess::Move& move,
                  std::string& error) {
  PgnMove standard = written;
  PgnMove marks;
  split_move_marks(chess::san_text(at.pos, choice), marks);
  standard.text = marks.text;  // the promotion piece stays the one written
  std::vector<chess::Move> candidates;
  if (!read_as_typed(at, ws, standard, rec, move, error, candidates)) return false;
  if (move.src != choice.src || move.dst != choice.dst) {
    error = "not a legal move";  // a standard text reads as its own move; kept as a guard
    return false;
  }
  return true;
}

bool read_result_word(const ReadPoint& at, notation::Workspace& ws, const std::string& text,
                      chess::MoveRecord& rec) {
  if (text.empty() || text.size() > static_cast<size_t>(notation::kMoveTextMax)) return false;
  for (char c : text)
    if (!(c == ' ' || (c >= 'A' && c <= 'Z'))) return false;
  chess::MoveRecord list[2];
  chess::GameState g = game_state_at(at, list);
  notation::set_typed_text(ws, text.c_str());
  if (notation::read_move_text(g, ws) != EntryVerdict::kAccepted || ws.parsed.result == 0)
    return false;
  chess::clear_record(rec);
  notation::fill_move_record(g, ws, rec);
  return true;
}

ReadPoint next_point(const ReadPoint& at, const chess::MoveRecord& rec, const chess::Move& move) {
  ReadPoint next;
  next.pos = at.pos;
  chess::play(next.pos, move);
  next.before = rec;
  return next;
}

}  // namespace kly::pgn
