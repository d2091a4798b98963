#include "pgn/move_forms.h"

#include <cctype>
#include <cstring>

#include "chess/board.h"

namespace kly::pgn {

namespace {

// UTF-8 texts of the move text and what they read as.
struct Replacement {
  const char* from;
  const char* to;
};
constexpr Replacement kReplacements[] = {
    {"\u2654", "K"}, {"\u2655", "Q"}, {"\u2656", "R"}, {"\u2657", "B"}, {"\u2658", "N"},
    {"\u2659", "P"}, {"\u265A", "K"}, {"\u265B", "Q"}, {"\u265C", "R"}, {"\u265D", "B"},
    {"\u265E", "N"}, {"\u265F", "P"}, {"\u00D7", "x"}, {"\u2010", "-"}, {"\u2011", "-"},
    {"\u2012", "-"}, {"\u2013", "-"}, {"\u2014", "-"}, {"\u2015", "-"}, {"\u2212", "-"},
    {"\u2026", "..."}, {":", "x"},
};

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string upper_text(std::string s) {
  for (char& c : s) c = upper(c);
  return s;
}

bool is_file(char c) { return c >= 'a' && c <= 'h'; }
bool is_rank(char c) { return c >= '1' && c <= '8'; }

// One reading of a lenient text: the piece letter (0 when none is written: a pawn, or whatever
// stands on a source square given whole), the source file and rank where given, and the square the piece lands on.
struct Reading {
  char piece = 0;
  int from_file = 0, from_rank = 0;
  int to = 0;
};

// Reads "[file][rank][-x]square" from text[i]; false when the rest is not of that form.
bool read_squares(const std::string& text, size_t i, Reading& r) {
  const size_t n = text.size();
  if (n < i + 2 || !is_file(text[n - 2]) || !is_rank(text[n - 1])) return false;
  r.to = chess::square_of(text[n - 2] - 'a' + 1, text[n - 1] - '0');
  size_t end = n - 2;
  if (end > i && (text[end - 1] == '-' || text[end - 1] == 'x')) --end;
  if (i < end && is_file(text[i])) r.from_file = text[i++] - 'a' + 1;
  if (i < end && is_rank(text[i])) r.from_rank = text[i++] - '0';
  return i == end;
}

// Where a move lands as players write it: castling on the king's square two files over.
bool lands_on(const chess::Move& m, int to) {
  if (m.dst == to) return true;
  if (m.flags & chess::kCastleKingSide) return to == m.src + 2;
  if (m.flags & chess::kCastleQueenSide) return to == m.src - 2;
  return false;
}

std::vector<chess::Move> matches(const chess::Position& pos, const Reading& r) {
  std::vector<chess::Move> out;
  const bool any_piece = r.piece == 0 && r.from_file != 0 && r.from_rank != 0;
  for (const chess::Move& m : chess::legal_moves(pos)) {
    if (!lands_on(m, r.to)) continue;
    if (r.from_file != 0 && chess::file_of(m.src) != r.from_file) continue;
    if (r.from_rank != 0 && chess::rank_of(m.src) != r.from_rank) continue;
    const char moved = upper(chess::PIECECHR(pos.board[m.src]));
    if (!any_piece && moved != (r.piece == 0 ? 'P' : r.piece)) continue;
    bool seen = false;
    for (const chess::Move& o : out) seen = seen || (o.src == m.src && o.dst == m.dst);
    if (!seen) out.push_back(m);
  }
  return out;
}

}  // namespace

std::string plain_move_symbol(const std::string& symbol) {
  std::string s = symbol;
  for (const Replacement& r : kReplacements) {
    const size_t len = std::strlen(r.from);
    for (size_t at = 0; (at = s.find(r.from, at)) != std::string::npos;) {
      s.replace(at, len, r.to);
      at += std::strlen(r.to);
    }
  }
  for (size_t at = 0; at + 1 < s.size(); ++at) {
    if (upper(s[at]) == 'K' && upper(s[at + 1]) == 'T') s.replace(at, 2, "N");
  }
  return s;
}

bool is_castles_word(const std::string& word) {
  const std::string w = upper_text(word);
  return w == "CASTLES" || w == "CASTLE" || w == "CASTLES." || w == "CASTLED";
}

char wing_word(const std::string& word) {
  std::string w = upper_text(word);
  if (w.size() >= 2 && w.front() == '(' && w.back() == ')') w = w.substr(1, w.size() - 2);
  while (!w.empty() && w.back() == '.') w.pop_back();
  if (w == "QR" || w == "Q" || w == "QS" || w == "Q-SIDE" || w == "QUEENSIDE" || w == "LONG")
    return 'Q';
  if (w == "KR" || w == "K" || w == "KS" || w == "K-SIDE" || w == "KINGSIDE" || w == "SHORT")
    return 'K';
  return 0;
}

bool is_source_mark(const std::string& inside) {
  if (inside.size() == 1) return is_rank(inside[0]);
  if (inside.size() == 2) return std::strchr("QKRBN", inside[0]) && is_rank(inside[1]);
  return false;
}

std::vector<chess::Move> lenient_moves(const chess::Position& pos, const std::string& text) {
  if (text.size() < 2) return {};
  // A lower-case "b" first is a pawn's file before it is a bishop.
  std::vector<Reading> readings;
  Reading plain;
  if (read_squares(text, 0, plain)) readings.push_back(plain);
  const char first = text[0];
  if (std::strchr("PNBRQKnrqkpb", first)) {
    Reading r;
    r.piece = upper(first);
    if (read_squares(text, 1, r)) readings.push_back(r);
  }
  for (const Reading& r : readings) {
    std::vector<chess::Move> found = matches(pos, r);
    if (!found.empty()) return found;
  }
  return {};
}

}  // namespace kly::pgn
