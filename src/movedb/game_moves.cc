/*
 * Packs each move as its place in the legal_moves list of the position it is played from. Places 0
 * to 89 take one character from '!' to 'z'. Places 90 to 179 take '{' then a character, and places
 * from 180 take '|' then a character. A sequence is packed or unpacked by replaying it from its
 * start position, so the order of legal_moves must stay the same between packing and unpacking.
 */
#include "movedb/game_moves.h"

namespace kly::movedb {

namespace {

constexpr char kFirstPlace = '!';      // place 0
constexpr int kOneCharPlaces = 90;     // "!" to "z"
constexpr char kSecondRange = '{';     // places 90 to 179: "{" and "!" + (place - 90)
constexpr char kThirdRange = '|';      // places 180 to 269: "|" and "!" + (place - 180)

}  // namespace

bool pack_move(const chess::Position& pos, const chess::Move& move, std::string& out) {
  const std::vector<chess::Move> legal = chess::legal_moves(pos);
  size_t place = 0;
  while (place < legal.size() && !chess::same_move(legal[place], move)) ++place;
  // A move that is not legal in pos gives false and leaves out unchanged.
  if (place >= legal.size()) return false;
  // Place 5 gives "&", and place 95 gives "{&" ('!' plus 95 minus 90).
  if (place < kOneCharPlaces) {
    out += static_cast<char>(kFirstPlace + static_cast<int>(place));
  } else if (place < 2 * kOneCharPlaces) {
    out += kSecondRange;
    out += static_cast<char>(kFirstPlace + static_cast<int>(place) - kOneCharPlaces);
  } else {
    out += kThirdRange;
    out += static_cast<char>(kFirstPlace + static_cast<int>(place) - 2 * kOneCharPlaces);
  }
  return true;
}

bool unpack_move(const chess::Position& pos, const std::string& text, size_t& at,
                 chess::Move& move) {
  if (at >= text.size()) return false;
  int base = 0;
  char c = text[at];
  if (c == kSecondRange || c == kThirdRange) {
    base = c == kSecondRange ? kOneCharPlaces : 2 * kOneCharPlaces;
    if (++at >= text.size()) return false;
    c = text[at];
  }
  // The character must be one of the 90 from '!' to 'z'.
  if (c < kFirstPlace || c >= kFirstPlace + kOneCharPlaces) return false;
  const size_t place = static_cast<size_t>(base + (c - kFirstPlace));
  const std::vector<chess::Move> legal = chess::legal_moves(pos);
  // at moves past the move's characters only when it decodes.
  if (place >= legal.size()) return false;
  move = legal[place];
  ++at;
  return true;
}

// Decodes the places without a position, so a place is not checked against any legal move list.
bool packed_places(const std::string& packed, std::vector<uint16_t>& places) {
  places.clear();
  for (size_t at = 0; at < packed.size(); ++at) {
    int base = 0;
    char c = packed[at];
    if (c == kSecondRange || c == kThirdRange) {
      base = c == kSecondRange ? kOneCharPlaces : 2 * kOneCharPlaces;
      if (++at >= packed.size()) return false;
      c = packed[at];
    }
    if (c < kFirstPlace || c >= kFirstPlace + kOneCharPlaces) return false;
    places.push_back(static_cast<uint16_t>(base + (c - kFirstPlace)));
  }
  return true;
}

std::string pack_moves(const chess::Position& start, const std::vector<chess::Move>& moves) {
  std::string out;
  out.reserve(moves.size());
  chess::Position pos = start;
  for (const chess::Move& m : moves) {
    // Stops at the first move that is not legal, keeping the moves packed before it.
    if (!pack_move(pos, m, out)) break;
    chess::play(pos, m);
  }
  return out;
}

bool unpack_moves(const chess::Position& start, const std::string& packed,
                  std::vector<chess::Move>& moves) {
  moves.clear();
  chess::Position pos = start;
  size_t at = 0;
  while (at < packed.size()) {
    chess::Move m;
    // On a bad place, moves keeps the moves decoded before it.
    if (!unpack_move(pos, packed, at, m)) return false;
    moves.push_back(m);
    chess::play(pos, m);
  }
  return true;
}

}  // namespace kly::movedb
