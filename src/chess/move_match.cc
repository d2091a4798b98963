/*
 * Matches a parsed move against the board, where squares are numbered ten to a row, so a rank step
 * is 10 and a knight jump is at most 21. FINDSQUARES turns each square description into candidate
 * squares. MATCHMOVE pairs source and target candidates and runs the named piece's movement test,
 * which checks the path and leaves the end square to TARGETTEST. Castling and en passant skip the
 * pairing and read fixed home squares or the move before the current index.
 */
#include "chess/move_match.h"

namespace kly::chess {

namespace {

bool wing_fits(char wing, int file) {
  switch (wing) {
    case ' ': return true;
    case 'Q': return file <= 4;
    case 'K': return file >= 5;
    default: return false;
  }
}

bool file_fits(char name, int file) {
  switch (name) {
    case ' ': return true;
    // A piece letter names the files its pieces start on, so 'N' fits files 2 and 7; a lowercase
    // letter fits one file, so 'c' fits file 3.
    case 'R': return file == 1 || file == 8;
    case 'N': return file == 2 || file == 7;
    case 'B': return file == 3 || file == 6;
    case 'Q': return file == 4;
    case 'K': return file == 5;
    default: return name >= 'a' && name <= 'h' && name - 'a' + 1 == file;
  }
}

bool rank_fits(char digit, int rank, bool algebraic, uint8_t side) {
  if (digit == ' ') return true;
  // Outside algebraic mode, black counts ranks from its own side: for black, '2' fits rank 7,
  // since 9 - 7 = 2.
  int want = algebraic || side == kWhite ? rank : 9 - rank;
  return digit == '0' + want;
}

bool is_empty(const GameState& g, int sq) { return g.board[sq] == kEmpty; }

// A piece of the side not to move: colour bits differ from the side flag and the cell is not empty.
bool is_enemy(const GameState& g, int sq) {
  uint8_t c = g.board[sq];
  return c != kEmpty && (c & 0xF0) != g.side;
}

bool squares_ok(int from, int to) {
  return from != to && is_playing_square(from) && is_playing_square(to);
}

int ray_test(const GameState& g, char connector, int from, int to, const int (&rays)[4]) {
  if (!squares_ok(from, to)) return 0;
  for (int step : rays) {
    int sq = from + step;
    while (sq != to && g.board[sq] == kEmpty) sq += step;
    if (sq == to) return TARGETTEST(g, connector, to);
  }
  return 0;
}

int step_test(const GameState& g, char connector, int from, int to, const int (&steps)[8]) {
  if (!squares_ok(from, to)) return 0;
  for (int d : steps)
    if (to - from == d) return TARGETTEST(g, connector, to);
  return 0;
}

constexpr int kRookRays[4] = {-10, +1, +10, -1};
constexpr int kBishopRays[4] = {-9, +11, +9, -11};
constexpr int kKnightJumps[8] = {-21, -19, -12, -8, 8, 12, 19, 21};
constexpr int kKingSteps[8] = {-11, -10, -9, -1, 1, 9, 10, 11};

}  // namespace

int FINDSQUARES(const GameState& g, bool algebraic, SquareDesc& d, int role) {
  d.count = 0;
  d.squares.fill(0);
  uint8_t other = g.side ^ 0x80;
  for (int i = 0; i < 64; ++i) {
    int sq = square_of_index(i);
    int file = file_of(sq), rank = rank_of(sq);
    if (d.piece != 0) {
      // A target description's piece is sought in the other colour, since it names the piece to be
      // taken.
      uint8_t want = static_cast<uint8_t>(d.piece | (role == kRoleSource ? g.side : other));
      if (g.board[sq] != want) continue;
    }
    if (!wing_fits(d.wing, file) || !file_fits(d.file, file) ||
        !rank_fits(d.rank, rank, algebraic, g.side))
      continue;
    // The first seven fits fill slots 0 to 6 and each later fit overwrites slot 7, so with ten
    // fits, slot 7 holds the tenth while count says 10.
    int place = d.count < kKeptSquares ? d.count : kKeptSquares - 1;
    d.squares[place] = static_cast<uint8_t>(sq);
    if (d.count < 0x7FFF) ++d.count;
  }
  return 0;
}

int TARGETTEST(const GameState& g, char connector, int to) {
  if (!is_playing_square(to)) return 0;
  if (connector == '-') return is_empty(g, to) ? 1 : 0;
  if (connector == 'x') return is_enemy(g, to) ? 1 : 0;
  return is_empty(g, to) || is_enemy(g, to) ? 1 : 0;
}

int PAWNTEST(const GameState& g, char connector, int from, int to) {
  if (!squares_ok(from, to)) return 0;
  bool white = g.side == kWhite;
  // Only '-' takes the push path; any other connector, blank included, is tested as a capture.
  if (connector == '-') {
    if (!is_empty(g, to)) return 0;
    int ahead = white ? from - 10 : from + 10;
    if (!is_empty(g, ahead)) return 0;
    if (ahead == to) return 1;
    // A double step needs the home row (81 to 88 for white, 31 to 38 for black); the square
    // between was already found empty as ahead.
    bool home = white ? (from >= 81 && from <= 88) : (from >= 31 && from <= 38);
    if (!home) return 0;
    int two = white ? from - 20 : from + 20;
    return two == to ? 1 : 0;  // to is known empty
  }
  if (is_empty(g, to)) return 0;
  bool diagonal = white ? (from == to + 9 || from == to + 11) : (to == from + 9 || to == from + 11);
  return diagonal && is_enemy(g, to) ? 1 : 0;
}

int KNIGHTTEST(const GameState& g, char connector, int from, int to) {
  return step_test(g, connector, from, to, kKnightJumps);
}
int KINGTEST(const GameState& g, char connector, int from, int to) {
  return step_test(g, connector, from, to, kKingSteps);
}
int ROOKTEST(const GameState& g, char connector, int from, int to) {
  return ray_test(g, connector, from, to, kRookRays);
}
int BISHOPTEST(const GameState& g, char connector, int from, int to) {
  return ray_test(g, connector, from, to, kBishopRays);
}
int QUEENTEST(const GameState& g, char connector, int from, int to) {
  return ROOKTEST(g, connector, from, to) || BISHOPTEST(g, connector, from, to) ? 1 : 0;
}

namespace {

using MovementTest = int (*)(const GameState&, char, int, int);

// The test of a piece type in piece-code order; nullptr for anything that is no piece type.
MovementTest test_of(uint8_t type) {
  // The table is indexed by type: 1 pawn, 2 bishop, 3 knight, 4 rook, 5 queen, 6 king, matching
  // the castling codes 0x04 for the rook and 0x06 for the king.
  static constexpr MovementTest kTests[7] = {nullptr,  PAWNTEST,  BISHOPTEST, KNIGHTTEST,
                                             ROOKTEST, QUEENTEST, KINGTEST};
  return type >= 1 && type <= 6 ? kTests[type] : nullptr;
}

}  // namespace

int movement_test(const GameState& g, uint8_t type, char connector, int from, int to) {
  const MovementTest test = test_of(type);
  return test != nullptr ? test(g, connector, from, to) : 0;
}

namespace {

struct CastleRule {
  uint8_t side, castle_side;
  int rook, king;
  uint8_t rook_code, king_code;
  int between[3];  // 0 ends the list
};

constexpr CastleRule kCastleRules[4] = {
    {kWhite, kCastleKing, 98, 95, 0x04, 0x06, {97, 96, 0}},
    {kWhite, kCastleQueen, 91, 95, 0x04, 0x06, {92, 93, 94}},
    {kBlack, kCastleKing, 28, 25, 0x84, 0x86, {27, 26, 0}},
    {kBlack, kCastleQueen, 21, 25, 0x84, 0x86, {22, 23, 24}},
};

}  // namespace

int CASTLETEST(const GameState& g, ParsedMove& pm) {
  for (const CastleRule& r : kCastleRules) {
    if (r.side != g.side || r.castle_side != pm.castle_side) continue;
    // The first row for the side and castle side decides; attacked squares are never looked at.
    if (g.board[r.rook] != r.rook_code || g.board[r.king] != r.king_code) return 0;
    for (int sq : r.between)
      if (sq != 0 && !is_empty(g, sq)) return 0;
    pm.matched_src = static_cast<uint8_t>(r.king);
    pm.matched_dst = static_cast<uint8_t>(r.rook);
    return 1;
  }
  return 0;  // a side flag that is neither colour
}

const MoveRecord* move_before(const GameState& g) {
  if (g.moves == nullptr || g.current < 1 || g.current > kMoveListSize) return nullptr;
  return &g.moves[g.current - 1];
}

int EPTEST(const GameState& g, ParsedMove& pm) {
  if (pm.source.count == 0) return 0;
  const MoveRecord* before = move_before(g);
  if (before == nullptr) return 0;
  int s = before->src, d = before->dst;
  int n = kept_count(pm.source);
  int count = 0;
  for (int i = 0; i < n && count <= 1; ++i) {
    int c = pm.source.squares[i];
    // The move before must be a double step from a home row, and the candidate must stand beside
    // where it landed: black 35 to 55 allows 54 or 56. Neither square's piece is checked.
    bool black_double = c >= 51 && c <= 58 && s >= 31 && s <= 38 && d == s + 20;
    bool white_double = c >= 61 && c <= 68 && s >= 81 && s <= 88 && d == s - 20;
    if (!black_double && !white_double) continue;
    if (d != c - 1 && d != c + 1) continue;
    // The square passed over is the midpoint: (35 + 55) / 2 = 45.
    int landing = (s + d) / 2;
    if (!is_empty(g, landing)) continue;
    ++count;
    pm.matched_src = static_cast<uint8_t>(c);
    pm.matched_dst = static_cast<uint8_t>(landing);
    // A victim on the lower number lies toward the a-file, which is the source - 1 case of
    // kEnPassantLeft.
    pm.ep_left = d < c ? 1 : 0;
  }
  return count;
}

int MATCHMOVE(const GameState& g, ParsedMove& pm) {
  if (pm.castling) return CASTLETEST(g, pm);
  if (pm.en_passant) return EPTEST(g, pm);
  if (pm.source.count == 0 || pm.target.count == 0) return 0;
  const MovementTest test = test_of(pm.source.piece);
  if (test == nullptr) return 0;
  int ns = kept_count(pm.source);
  int nt = kept_count(pm.target);
  int count = 0;
  for (int i = 0; i < ns; ++i) {
    for (int j = 0; j < nt; ++j) {
      int from = pm.source.squares[i], to = pm.target.squares[j];
      if (!test(g, pm.connector, from, to)) continue;
      pm.matched_src = static_cast<uint8_t>(from);
      pm.matched_dst = static_cast<uint8_t>(to);
      // The second passing pair ends the search with 2, and the matched squares then hold that
      // second pair.
      if (++count > 1) return count;
    }
  }
  return count;
}

}  // namespace kly::chess
