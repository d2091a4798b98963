#include "pgn/pgn_reader.h"
#include "pgn/text_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kly::pgn {
namespace {

// A compact picture of a line: "e4 d4=Q:ep$1{text}(...)".
std::string render(const PgnLine& line) {
  std::string out;
  for (const std::string& c : line.lead_comments) out += "{" + c + "}";
  for (const PgnMove& m : line.moves) {
    if (!out.empty() && out.back() != '(') out += ' ';
    out += m.text;
    if (m.promotion) out += std::string("=") + m.promotion;
    if (m.ep_mark) out += ":ep";
    for (int n : m.nags) out += "$" + std::to_string(n);
    for (const std::string& c : m.comments) out += "{" + c + "}";
    for (const PgnLine& v : m.variations) out += "(" + render(v) + ")";
  }
  return out;
}

struct Read {
  std::vector<PgnGame> games;
  std::vector<PgnError> errors;
};

Read read_all(const std::string& text) {
  PgnReader reader(text);
  Read r;
  for (;;) {
    PgnGame g;
    PgnError e;
    int got = reader.next(g, e);
    if (got == 0) break;
    if (got > 0) r.games.push_back(g);
    else r.errors.push_back(e);
  }
  return r;
}

TEST(PgnReader, MoveText) {
  struct Case {
    const char* name;
    const char* text;
    const char* moves;
    const char* result;
  } cases[] = {
      {"numbers in every form", "1. e4 e5 2.Nf3 2...Nc6 3 Bb5 *", "e4 e5 Nf3 Nc6 Bb5", "*"},
      {"check, mate and glyphs", "1. e4! e5?? 2. Qh5+!? Nc6 3. Qxf7# 1-0", "e4$1 e5$4 Qh5$5 Nc6 Qxf7", "1-0"},
      {"glyphs written apart and numeric", "1. e4 ! $14 e5 *", "e4$1$14 e5", "*"},
      {"comments of both kinds", "{before} 1. e4 {brace\ncomment} e5 ; to the end\n2. Nf3 *",
       "{before} e4{brace\ncomment} e5{ to the end} Nf3", "*"},
      {"nested variations", "1. e4 (1. d4 d5 (1... Nf6)) 1... e5 0-1", "e4(d4 d5(Nf6)) e5", "0-1"},
      {"promotion suffixes", "1. e8=Q e1(N) 2. P-K8(Q) a1R *", "e8=Q e1=N P-K8=Q a1=R", "*"},
      {"en passant words", "1. exd6 e.p. PxP ep 2. exf6ep *", "exd6:ep PxP:ep exf6:ep", "*"},
      {"descriptive check words", "1. P-K4 P-K4 2. Q-R5 ch N-QB3 3. QxBP dis ch mate 1/2-1/2",
       "P-K4 P-K4 Q-R5 N-QB3 QxBP", "1/2-1/2"},
      {"joined descriptive check", "1. Q-R5ch *", "Q-R5", "*"},
      {"castling with zeros", "1. 0-0 0-0-0 2. O-O+ *", "O-O O-O-O O-O", "*"},
      {"no result before the next game", "1. e4\n\n[Event \"b\"]\n1. d4 *", "e4", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read r = read_all(c.text);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].message;
    ASSERT_FALSE(r.games.empty());
    EXPECT_EQ(render(r.games[0].main), c.moves);
    EXPECT_EQ(r.games[0].result, c.result);
  }
}

TEST(PgnReader, TagsWithEscapes) {
  Read r = read_all("[Event \"A \\\"quoted\\\" \\\\ name\"]\n[White \"X\"]\n\n1. e4 *\n");
  ASSERT_EQ(r.games.size(), 1u);
  ASSERT_EQ(r.games[0].tags.size(), 2u);
  EXPECT_EQ(r.games[0].tags[0].second, "A \"quoted\" \\ name");
  EXPECT_EQ(*r.games[0].tag("White"), "X");
  EXPECT_EQ(r.games[0].tag("Black"), nullptr);
  EXPECT_EQ(r.games[0].line, 1);
}

// Where a game's move text breaks off, the game is what was read before (marked damaged at its
// line); a game whose tags cannot be read is skipped. The games after it are still read.
TEST(PgnReader, DamagedAndMalformedGames) {
  struct Case {
    const char* name;
    const char* bad;
    int line;
    const char* message;
    const char* kept;  // the damaged game's moves, or nullptr when it is skipped
  } cases[] = {
      {"unclosed comment", "[Event \"bad\"]\n\n1. e4 {never\nclosed e5\n", 3, "comment is not closed", "e4"},
      {"stray parenthesis", "[Event \"bad\"]\n\n1. e4 e5 ) 2. Nf3 *\n", 3, "\")\" without a variation", "e4 e5"},
      {"open variation", "[Event \"bad\"]\n\n1. e4 (1. d4 *\n", 3, "result inside a variation", "e4(d4)"},
      {"variation first", "[Event \"bad\"]\n\n(1. d4) 1. e4 *\n", 3, "variation before any move", ""},
      {"glyph first", "[Event \"bad\"]\n\n!? 1. e4 *\n", 3, "annotation !? before any move", ""},
      {"broken tag", "[Event \"bad]\n[Site \"x\"]\n\n1. e4 *\n", 1, "tag Event is not closed", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = std::string("[Event \"one\"]\n\n1. e4 *\n\n") + c.bad +
                       "\n[Event \"three\"]\n\n1. d4 d5 *\n";
    Read r = read_all(text);
    if (c.kept == nullptr) {
      ASSERT_EQ(r.errors.size(), 1u);
      EXPECT_EQ(r.errors[0].line, c.line + 4);
      EXPECT_EQ(r.errors[0].message, c.message);
      ASSERT_EQ(r.games.size(), 2u);
    } else {
      EXPECT_TRUE(r.errors.empty());
      ASSERT_EQ(r.games.size(), 3u);
      EXPECT_EQ(r.games[1].damage_line, c.line + 4);
      EXPECT_EQ(r.games[1].damage, c.message);
      EXPECT_EQ(render(r.games[1].main), c.kept);
      EXPECT_EQ(r.games[0].damage_line, 0);
    }
    EXPECT_EQ(*r.games.back().tag("Event"), "three");
    EXPECT_EQ(render(r.games.back().main), "d4 d5");
  }
}

// Variations nest at most kMaxVariationDepth deep: a deeper game is malformed, reported at the
// line of the variation too deep, and reading it takes no recursion (7,000 levels here).
TEST(PgnReader, NestingBeyondTheLimitIsMalformed) {
  for (size_t depth : {kMaxVariationDepth, kMaxVariationDepth + 1, size_t{7000}}) {
    SCOPED_TRACE(depth);
    std::string text = "[Event \"deep\"]\n\n1. e4 ";
    for (size_t i = 0; i < depth; ++i) text += "(1. d4 \n";
    text += std::string(depth, ')') + " *\n\n[Event \"next\"]\n\n1. c4 *\n";
    Read r = read_all(text);
    ASSERT_FALSE(r.games.empty());
    EXPECT_EQ(render(r.games.back().main), "c4");
    if (depth <= kMaxVariationDepth) {
      EXPECT_TRUE(r.errors.empty());
      EXPECT_EQ(r.games.size(), 2u);
    } else {
      ASSERT_EQ(r.errors.size(), 1u);
      EXPECT_EQ(r.errors[0].line, static_cast<int>(3 + kMaxVariationDepth));
      EXPECT_EQ(r.errors[0].message, "variations nested deeper than 1000 levels");
      EXPECT_EQ(r.games.size(), 1u);
    }
  }
}

// A game is held whole while it is read, so its size is bounded: one past a limit is refused at
// once, named by its number and first line, and the next game is read as usual. Each case ends
// with a good game after the refused one (and one before it, so the number is not always 1).
TEST(PgnReader, GamesPastTheLimitsAreRefused) {
  const std::string before = "[Event \"first\"]\n\n1. d4 d5 *\n\n";
  const std::string after = "\n\n[Event \"next\"]\n\n1. c4 *\n";
  auto moves = [](size_t plies, const char* between) {
    std::string text;
    for (size_t i = 0; i < plies; i += 4) text += "Nf3 Nf6 Ng1 Ng8" + std::string(between);
    return text;
  };
  auto tags = [](size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) text += "[T" + std::to_string(i) + " \"v\"]\n";
    return text + "\n";
  };
  // A variation on every other move of the main line: the limit counts both.
  std::string branching;
  for (size_t i = 0; i < kMaxGameMoves / 4 + 1; ++i) branching += "Nf3 (e4 e5) Nf6 Ng1 Ng8 ";
  struct Case {
    const char* name;
    std::string game;
    std::string message;  // "" when the game is read
  } cases[] = {
      {"the longest game read", "[Event \"long\"]\n" + moves(kMaxGameMoves, "\n") + "*", ""},
      {"one move more", "[Event \"long\"]\n" + moves(kMaxGameMoves, "\n") + "Nf3 *",
       "more than 10000 moves in its main line and variations together"},
      {"a long game on one line, no result", "1. " + moves(kMaxGameMoves * 3, " "),
       "more than 10000 moves in its main line and variations together"},
      {"variations count", "[Event \"branching\"]\n" + branching + "*",
       "more than 10000 moves in its main line and variations together"},
      {"the most tags read", tags(kMaxTags) + "1. e4 *", ""},
      {"one tag more", tags(kMaxTags + 1) + "1. e4 *", "more than 256 tags"},
      {"many more tags", tags(20000) + "1. e4 *", "more than 256 tags"},
      {"the longest tag value read", "[Event \"" + std::string(kMaxTagLength, 'v') + "\"]\n1. e4 *",
       ""},
      {"a longer tag value", "[Event \"" + std::string(kMaxTagLength + 1, 'v') + "\"]\n1. e4 *",
       "tag Event is longer than 1000 characters"},
      {"a tag value of a megabyte, not closed",
       "[Event \"" + std::string(1 << 20, 'v') + "\n1. e4 *",
       "tag Event is longer than 1000 characters"},
      {"a longer tag name", "[" + std::string(kMaxTagLength + 1, 'N') + " \"v\"]\n1. e4 *",
       "a tag name longer than 1000 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read r = read_all(before + c.game + after);
    ASSERT_FALSE(r.games.empty());
    EXPECT_EQ(render(r.games.front().main), "d4 d5");
    EXPECT_EQ(render(r.games.back().main), "c4");
    if (c.message.empty()) {
      EXPECT_TRUE(r.errors.empty());
      ASSERT_EQ(r.games.size(), 3u);
      EXPECT_EQ(r.games[1].line, 5);
      continue;
    }
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.games.size(), 2u);
    EXPECT_EQ(r.errors[0].message, c.message);
    EXPECT_TRUE(r.errors[0].too_large);
    EXPECT_EQ(r.errors[0].game, 2);
    EXPECT_EQ(r.errors[0].line, 5);  // the refused game's first line
    EXPECT_EQ(skipped_game_report("f.pgn", r.errors[0]),
              "kly-pgn: f.pgn:5: game 2 skipped: " + c.message);
  }
}

// Input quoted in a message is cut to a short excerpt: a line of garbage is never echoed whole.
TEST(PgnReader, MessagesQuoteAnExcerpt) {
  const std::string garbage(1 << 20, 'x');
  const std::string cut = std::string(kExcerptLength, 'x') + "...";
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  } cases[] = {
      {"a symbol that is no move", "1. e4 " + std::string(1 << 20, '!') + " *",
       "\"" + std::string(kExcerptLength, '!') + "...\" is not a move"},
      {"a bad annotation", "1. e4 $" + garbage + " *", "bad annotation $" + cut},
      {"a tag without its value", "[" + std::string(500, 'N') + " " + garbage + "]\n1. e4 *",
       "tag " + std::string(kExcerptLength, 'N') + "... has no quoted value"},
      {"a short quote stays whole", "1. e4 $12345 *", "bad annotation $12345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read r = read_all(c.text);
    std::string message;
    for (const PgnGame& g : r.games)
      if (g.damage_line != 0) message = g.damage;
    for (const PgnError& e : r.errors) message = e.message;
    EXPECT_EQ(message, c.message);
  }
  // A symbol is kept to kMaxSymbolLength characters, however long it is written.
  Read r = read_all("1. e4 " + garbage + " *");
  ASSERT_EQ(r.games.size(), 1u);
  ASSERT_EQ(r.games[0].main.moves.size(), 2u);
  EXPECT_EQ(r.games[0].main.moves[1].text, std::string(kMaxSymbolLength, 'x'));
}

TEST(PgnReader, NullMovesAndLatin1) {
  Read r = read_all("1. e4 -- 2. d4 {R\xE9ti, caf\xC3\xA9} *");
  ASSERT_EQ(r.games.size(), 1u);
  ASSERT_EQ(r.games[0].main.moves.size(), 3u);
  EXPECT_TRUE(r.games[0].main.moves[1].null_move);
  // A Latin-1 byte is read as its character; UTF-8 stays as it is.
  EXPECT_EQ(r.games[0].main.moves[2].comments[0], "R\xC3\xA9ti, caf\xC3\xA9");
}

TEST(PgnReader, EmptyAndEscapedInput) {
  EXPECT_TRUE(read_all("").games.empty());
  EXPECT_TRUE(read_all("\n  \n% escaped line\n").games.empty());
  Read r = read_all("\xEF\xBB\xBF[Event \"bom\"]\n% skipped\n1. e4 *");
  ASSERT_EQ(r.games.size(), 1u);
  EXPECT_EQ(render(r.games[0].main), "e4");
}

TEST(PgnReader, ZeroBytesReadAsBlanks) {
  // A lone zero byte once stopped the reader from ever reaching the end of its text.
  EXPECT_TRUE(read_all(std::string(1, '\0')).games.empty());
  Read r = read_all(std::string("1. e4\0e5 *", 11));
  ASSERT_EQ(r.games.size(), 1u);
  EXPECT_EQ(render(r.games[0].main), "e4 e5");
}

}  // namespace
}  // namespace kly::pgn
