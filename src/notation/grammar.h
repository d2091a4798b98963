// The two move grammars as constant tables. A grammar is a set of nodes; each node lists the
// characters it takes and the node each leads to, or end (the text must stop after it). A text is
// accepted when every character is taken and it is long enough; it may stop anywhere, so a prefix
// of a move passes here and the part readers decide the rest.
#pragma once

#include <cstdint>

namespace kly::notation {

inline constexpr int8_t kEndNode = -1;

struct GrammarRule {
  int8_t node;        // the node this rule belongs to
  const char* chars;  // the characters it takes (compared exactly)
  int8_t next;        // the node they lead to, or kEndNode
};

struct Grammar {
  const GrammarRule* rules;
  int count;
  int min_length;
};

extern const Grammar kDescGrammar;  // English descriptive moves, at least 3 characters
extern const Grammar kAlgGrammar;   // English algebraic moves, at least 2 characters

// Whether the grammar takes the whole text.
bool grammar_accepts(const Grammar& grammar, const char* text);

}  // namespace kly::notation
