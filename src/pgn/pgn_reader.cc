#include "pgn/pgn_reader.h"

#include "pgn/move_forms.h"
#include "pgn/text_codec.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kly::pgn {

namespace {

// A comma between moves ("1. e4, e5") is read as a blank.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == ',';
}
// Characters that end a symbol.
bool is_delimiter(char c) { return is_blank(c) || c == '\0' || std::strchr("{}()[];$\"", c); }

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Glyph texts and the annotation numbers they stand for.
struct Glyph {
  const char* text;
  int nag;
};
constexpr Glyph kGlyphs[] = {{"!!", 3}, {"??", 4}, {"!?", 5}, {"?!", 6}, {"!", 1}, {"?", 2}};

int glyph_nag(const std::string& s) {
  for (const Glyph& g : kGlyphs)
    if (s == g.text) return g.nag;
  return 0;
}

// Words written after a move that only mark it: check, discovered or double check, mate; the
// en passant words set the move's mark.
constexpr const char* kMarkWords[] = {"ch",  "ch.",  "check",  "dis",  "dis.", "disc", "disc.",
                                      "dbl", "dbl.", "double", "mate", "+",    "#",    "++"};
constexpr const char* kEpWords[] = {"e.p.", "ep", "e.p", "ep."};

// The game results, and the short draw forms some files use ("1/2", "Â½-Â½").
std::string result_of(const std::string& s) {
  if (s == "1-0" || s == "0-1" || s == "1/2-1/2" || s == "*") return s;
  if (s == "1/2" || s == "\xC2\xBD-\xC2\xBD" || s == "\xC2\xBD") return "1/2-1/2";
  return "";
}

bool ends_with(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool is_piece_letter(char c) { return c == 'Q' || c == 'R' || c == 'B' || c == 'N'; }

}  // namespace

bool split_move_marks(const std::string& symbol, PgnMove& move) {
  std::string s = symbol;
  // Glyphs, then check and mate marks, may come in either order after the move.
  for (bool changed = true; changed && !s.empty();) {
    changed = false;
    size_t end = s.size();
    while (end > 0 && (s[end - 1] == '!' || s[end - 1] == '?')) --end;
    if (end < s.size()) {
      if (int nag = glyph_nag(s.substr(end))) move.nags.push_back(nag);
      s.erase(end);
      changed = true;
    }
    while (!s.empty() && (s.back() == '+' || s.back() == '#')) {
      s.pop_back();
      changed = true;
    }
    // "Q-R5ch": a descriptive move ends in a digit or a capital before the mark.
    if (s.size() > 2 && ends_with(s, "ch") &&
        (std::isdigit(static_cast<unsigned char>(s[s.size() - 3])) ||
         std::isupper(static_cast<unsigned char>(s[s.size() - 3])))) {
      s.erase(s.size() - 2);
      changed = true;
    }
  }
  for (const char* ep : {"e.p.", "e.p", "ep"}) {
    if (s.size() > std::strlen(ep) && ends_with(lower(s), ep)) {
      s.erase(s.size() - std::strlen(ep));
      move.ep_mark = true;
      break;
    }
  }
  // The piece may be written in either case ("a8=q", "e7e8q").
  const char piece = s.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(s.back())));
  if (s.size() > 2 && s[s.size() - 2] == '=' && is_piece_letter(piece)) {
    move.promotion = piece;
    s.erase(s.size() - 2);
  } else if (s.size() > 2 && is_piece_letter(piece) &&
             (s[s.size() - 2] == '8' || s[s.size() - 2] == '1')) {
    move.promotion = piece;
    s.pop_back();
  }
  if (s == "0-0") s = "O-O";
  if (s == "0-0-0") s = "O-O-O";
  move.text = s;
  return !s.empty();
}

PgnReader::PgnReader(std::string text) {
  // Text that is all ASCII is taken as it is, without a second copy.
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  text_ = ascii ? std::move(text) : utf8_from_file_text(text);
  if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) text_.erase(0, 3);  // a byte-order mark
  // A zero byte is no character of a game file; it is read as a blank, so that the end of the
  // text stays the only place where peek() answers '\0'.
  for (char& c : text_) {
    if (c == '\0') c = ' ';
  }
}

char PgnReader::peek(size_t ahead) const {
  return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
}

void PgnReader::advance() {
  if (pos_ >= text_.size()) return;
  if (text_[pos_] == '\n') ++line_;
  ++pos_;
}

bool PgnReader::at_line_start() const { return pos_ == 0 || text_[pos_ - 1] == '\n'; }

void PgnReader::skip_line() {
  while (pos_ < text_.size() && text_[pos_] != '\n') advance();
  advance();
}

void PgnReader::skip_blanks() {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c == '%' && at_line_start()) {
      skip_line();
    } else if (is_blank(c)) {
      advance();
    } else {
      return;
    }
  }
}

void PgnReader::read_tag(PgnGame& game) {
  int start = line_;
  advance();  // '['
  skip_blanks();
  if (game.tags.size() >= kMaxTags)
    throw Failure{start, "more than " + std::to_string(kMaxTags) + " tags", false, true, true};
  const auto too_long = [&](const std::string& what) {
    return Failure{start, what + " longer than " + std::to_string(kMaxTagLength) + " characters",
                   false, true, true};
  };
  std::string name;
  while (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_') {
    if (name.size() == kMaxTagLength) throw too_long("a tag name");
    name += peek();
    advance();
  }
  if (name.empty()) throw Failure{start, "tag without a name", false};
  const std::string quoted = excerpt(name);
  skip_blanks();
  if (peek() != '"') throw Failure{start, "tag " + quoted + " has no quoted value", false};
  advance();
  std::string value;
  for (;;) {
    char c = peek();
    if (c == '\0' || c == '\n') throw Failure{start, "tag " + quoted + " is not closed", false};
    advance();
    if (c == '"') break;
    if (c == '\\' && (peek() == '"' || peek() == '\\')) {
      c = peek();
      advance();
    }
    if (value.size() == kMaxTagLength) throw too_long("tag " + quoted + " is");
    value += c;
  }
  skip_blanks();
  if (peek() != ']') throw Failure{start, "tag " + quoted + " is not closed", false};
  advance();
  game.tags.emplace_back(std::move(name), std::move(value));
}

std::string PgnReader::read_comment() {
  std::string out;
  if (peek() == ';') {
    advance();
    while (peek() != '\0' && peek() != '\n') {
      out += peek();
      advance();
    }
    return out;
  }
  int start = line_;
  advance();  // '{'
  for (;;) {
    char c = peek();
    if (c == '\0') throw Failure{start, "comment is not closed", true};
    advance();
    if (c == '}') break;
    out += c;
  }
  return out;
}

std::string PgnReader::read_symbol() {
  std::string s;
  for (;;) {
    while (!is_delimiter(peek())) {
      if (s.size() < kMaxSymbolLength) s += peek();
      advance();
    }
    // "N(1)-Q2", "R(K1)xP": a bracketed source mark inside a move is its "/1".
    if (s.empty() || peek() != '(') return s;
    std::string inside;
    size_t i = 1;
    for (; i <= 3 && peek(i) != ')' && !is_delimiter(peek(i)); ++i) inside += peek(i);
    if (peek(i) != ')' || !is_source_mark(inside) || is_delimiter(peek(i + 1))) return s;
    s += "/" + inside;
    for (size_t k = 0; k <= i; ++k) advance();
  }
}

std::string PgnReader::peek_symbol(size_t& length) const {
  size_t i = 0;
  while (peek(i) == ' ' || peek(i) == '\t') ++i;
  std::string s;
  size_t j = i;
  if (peek(j) == '(') {  // "(QR)"
    for (; j < i + 12 && peek(j) != ')' && peek(j) != '\0' && peek(j) != '\n'; ++j) s += peek(j);
    if (peek(j) != ')') return "";
    s += ')';
    length = j + 1;
    return s;
  }
  for (; !is_delimiter(peek(j)); ++j) s += peek(j);
  length = j;
  return s;
}

bool PgnReader::read_promotion_in_parens(PgnMove* last) {
  size_t i = 1;
  while (peek(i) == ' ') ++i;
  char piece = static_cast<char>(std::toupper(static_cast<unsigned char>(peek(i))));
  if (!is_piece_letter(piece)) return false;
  size_t j = i + 1;
  while (peek(j) == ' ') ++j;
  if (peek(j) != ')' || last == nullptr) return false;
  last->promotion = piece;
  for (size_t k = 0; k <= j; ++k) advance();
  return true;
}

void PgnReader::take_symbol(const std::string& symbol, PgnLine& line, PgnMove*& last) {
  const bool join = join_next_;
  join_next_ = false;
  std::string s = plain_move_symbol(symbol);
  // A move number: digits and dots, maybe with the move joined on ("1.e4", "12...Nf6"); the
  // dots may also stand apart ("16. ..Kf8", "12. ... Nf6").
  size_t digits = 0;
  while (digits < s.size() && std::isdigit(static_cast<unsigned char>(s[digits]))) ++digits;
  if (digits > 0 && (digits == s.size() || s[digits] == '.')) s.erase(0, digits);
  else if (digits > 0) digits = 0;
  if (digits > 0 || (!s.empty() && s[0] == '.')) {
    s.erase(0, s.find_first_not_of('.'));
    if (s.empty()) return;
  }
  // A stop after a move or a word ("Nf3.", "mate.") is no part of it; "e.p." keeps its own.
  if (s.size() > 1 && s.back() == '.' && !ends_with(lower(s), "e.p."))
    s.erase(s.find_last_not_of('.') + 1);
  int l = line_;
  if (int nag = glyph_nag(s)) {
    if (last == nullptr) throw Failure{l, "annotation " + excerpt(s) + " before any move", true};
    last->nags.push_back(nag);
    return;
  }
  std::string low = lower(s);
  for (const char* w : kEpWords) {
    if (low == w) {
      if (last == nullptr) throw Failure{l, "\"" + excerpt(s) + "\" before any move", true};
      last->ep_mark = true;
      return;
    }
  }
  for (const char* w : kMarkWords) {
    if (low == w) {
      if (last == nullptr) throw Failure{l, "\"" + excerpt(s) + "\" before any move", true};
      return;
    }
  }
  PgnMove move;
  move.line = l;
  if (s == "--" || s == "Z0") {
    move.text = s;
    move.null_move = true;
    count_move();
    line.moves.push_back(std::move(move));
    last = &line.moves.back();
    return;
  }
  // Printed books spell a capture or a move apart: "P x P", "Kt - B3", "P xP".
  const bool connector = s == "x" || s == "X" || s == "-";
  const bool piece_only = last != nullptr && !last->null_move && !last->text.empty() &&
                          last->text.find_first_not_of("PNBRQK/12345678") == std::string::npos;
  if (connector && piece_only) {
    last->text += static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    join_next_ = true;
    return;
  }
  if (join || (piece_only && (s[0] == 'x' || s[0] == 'X') && s.size() > 1)) {
    PgnMove tail;
    if (split_move_marks(s, tail)) {
      if (!join) tail.text[0] = 'x';
      last->text += tail.text;
      if (tail.promotion) last->promotion = tail.promotion;
      last->ep_mark = last->ep_mark || tail.ep_mark;
      last->nags.insert(last->nags.end(), tail.nags.begin(), tail.nags.end());
      return;
    }
  }
  // "Castles", "Castles QR", "Castles (K)".
  if (is_castles_word(s)) {
    size_t length = 0;
    const char wing = wing_word(peek_symbol(length));
    if (wing != 0)
      for (size_t k = 0; k < length; ++k) advance();
    s = wing == 'Q' ? "O-O-O" : "O-O";
  }
  if (!split_move_marks(s, move))
    throw Failure{l, "\"" + excerpt(symbol) + "\" is not a move", true};
  count_move();
  line.moves.push_back(std::move(move));
  last = &line.moves.back();
  if (last->text.size() > 1 && (last->text.back() == 'x' || last->text.back() == '-') &&
      last->text.find_first_not_of("PNBRQK/12345678", 0) == last->text.size() - 1)
    join_next_ = true;  // "Px P"
}

void PgnReader::count_move() {
  if (++game_moves_ > kMaxGameMoves)
    throw Failure{line_,
                  "more than " + std::to_string(kMaxGameMoves) +
                      " moves in its main line and variations together",
                  true, true, true};
}

int PgnReader::next(PgnGame& game, PgnError& error) {
  game = PgnGame{};
  error = PgnError{};
  join_next_ = false;
  try {
    skip_blanks();
    if (pos_ >= text_.size()) return 0;
    game.line = line_;
    ++games_;
    game_moves_ = 0;
    while (peek() == '[') {
      read_tag(game);
      skip_blanks();
    }
    // The line being read, innermost last, with the last move read on each.
    std::vector<PgnLine*> lines{&game.main};
    std::vector<PgnMove*> lasts{nullptr};
    for (;;) {
      skip_blanks();
      char c = peek();
      if (c == '\0' || c == '[') {
        if (lines.size() > 1) {  // what was read stands; the reader is at the next game
          game.damage_line = line_;
          game.damage = "variation is not closed";
        }
        return 1;  // a game without a result at the end of the file or before the next tags
      }
      PgnLine& line = *lines.back();
      PgnMove*& last = lasts.back();
      if (c == '{' || c == ';' || c == '(' || c == ')' || c == '$') join_next_ = false;
      if (c == '{' || c == ';') {
        std::string comment = read_comment();
        (last ? last->comments : line.lead_comments).push_back(std::move(comment));
      } else if (c == '(') {
        if (read_promotion_in_parens(last)) continue;
        if (last == nullptr) throw Failure{line_, "variation before any move", true};
        if (lines.size() > kMaxVariationDepth)
          throw Failure{line_,
                        "variations nested deeper than " + std::to_string(kMaxVariationDepth) +
                            " levels",
                        false, true};
        advance();
        last->variations.emplace_back();
        lines.push_back(&last->variations.back());
        lasts.push_back(nullptr);
      } else if (c == ')') {
        if (lines.size() == 1) throw Failure{line_, "\")\" without a variation", true};
        advance();
        lines.pop_back();
        lasts.pop_back();
      } else if (c == '$') {
        int l = line_;
        advance();
        std::string n = read_symbol();
        if (n.empty() || n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos)
          throw Failure{l, "bad annotation $" + excerpt(n), true};
        if (last == nullptr) throw Failure{l, "annotation $" + n + " before any move", true};
        last->nags.push_back(std::stoi(n));
      } else if (c == '"' || c == ']' || c == '}') {
        throw Failure{line_, std::string("unexpected \"") + c + "\"", true};
      } else {
        int l = line_;
        std::string symbol = read_symbol();
        if (const std::string result = result_of(symbol); !result.empty()) {
          if (lines.size() > 1) throw Failure{l, "result inside a variation", true};
          game.result = result;
          return 1;
        }
        take_symbol(symbol, line, last);
      }
    }
  } catch (const Failure& f) {
    error.line = f.too_large ? game.line : f.line;
    error.message = f.message;
    error.game = games_;
    error.too_large = f.too_large;
    // A game refused among its tags is skipped past its move text, as a tag that cannot be
    // read; one refused in its moves, from the failing line on.
    recover(f, f.in_moves || (f.malformed && !f.too_large));
    if (!f.in_moves || f.malformed) {
      game = PgnGame{};  // what was held of it goes at once
      return -1;
    }
    game.damage_line = f.line;
    game.damage = f.message;
    return 1;
  }
}

void PgnReader::recover(const Failure& f, bool seen_moves) {
  // Go back to the start of the failing line (back over what was read, never from the start of
  // the text), then skip to the first line that opens with "[" after the failing game's move
  // text has been seen.
  while (pos_ > 0 && (line_ > f.line || text_[pos_ - 1] != '\n')) {
    --pos_;
    if (text_[pos_] == '\n') --line_;
  }
  skip_line();
  while (pos_ < text_.size()) {
    size_t p = pos_;
    while (p < text_.size() && (text_[p] == ' ' || text_[p] == '\t')) ++p;
    char c = p < text_.size() ? text_[p] : '\0';
    if (c == '[' && seen_moves) return;
    if (c != '[' && c != '\n' && c != '\r' && c != '\0') seen_moves = true;
    skip_line();
  }
}

std::string skipped_game_report(const std::string& file, const PgnError& error) {
  const std::string game = error.too_large ? "game " + std::to_string(error.game) : "game";
  return "kly-pgn: " + file + ":" + std::to_string(error.line) + ": " + game +
         " skipped: " + error.message;
}

}  // namespace kly::pgn
