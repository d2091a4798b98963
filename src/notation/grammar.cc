/*
 * Defines the descriptive and algebraic move grammars as constant rule tables and walks a text
 * through them. grammar_accepts starts at node 0, which is both kStart and kAlgStart. For each
 * character it takes the first rule of the current node whose set holds that character. Within any
 * node the sets share no character, so rule order never changes the outcome.
 */
#include "notation/grammar.h"

#include <cstring>
#include <iterator>

namespace kly::notation {

namespace {

enum DescNode : int8_t {
  kStart,
  kAfterPawn,
  kAfterPiece,
  kAfterQueen,
  kAfterKing,
  kAfterWingPiece,
  kSourceDone,
  kSourceSlash,
  kSourceSlashLetter,
  kSourceSlashDigit,
  kMoveTarget,
  kMoveWing,
  kMoveFile,
  kCaptureTarget,
  kCapturedPawn,
  kCapturedPiece,
  kCapturedQueen,
  kCapturedKing,
  kCapturedWingPiece,
  kTargetSlash,
  kTargetSlashLetter,
};

constexpr const char* kDigits = "12345678";

// Traced: P-K4 goes kStart, kAfterPawn, kMoveTarget, kMoveWing, then end on 4. NxP stops at
// kCapturedPawn and is still accepted, since a text may end at any node once it is 3 long. Letters
// are upper case and only the capture mark is lower, as set_typed_text leaves them.
constexpr GrammarRule kDescRules[] = {
    {kStart, "P", kAfterPawn},
    {kStart, "RBN", kAfterPiece},
    {kStart, "Q", kAfterQueen},
    {kStart, "K", kAfterKing},
    {kAfterPawn, "/", kSourceSlash},
    {kAfterPawn, "-", kMoveTarget},
    {kAfterPawn, "x", kCaptureTarget},
    {kAfterPiece, "P", kSourceDone},
    {kAfterPiece, "/", kSourceSlash},
    {kAfterPiece, "-", kMoveTarget},
    {kAfterPiece, "x", kCaptureTarget},
    {kAfterQueen, "/", kSourceSlash},
    {kAfterQueen, "RBN", kAfterWingPiece},
    {kAfterQueen, "P", kSourceDone},
    {kAfterQueen, "-", kMoveTarget},
    {kAfterQueen, "x", kCaptureTarget},
    {kAfterKing, "RBN", kAfterWingPiece},
    {kAfterKing, "P", kSourceDone},
    {kAfterKing, "-", kMoveTarget},
    {kAfterKing, "x", kCaptureTarget},
    {kAfterWingPiece, "P", kSourceDone},
    {kAfterWingPiece, "-", kMoveTarget},
    {kAfterWingPiece, "x", kCaptureTarget},
    {kSourceDone, "-", kMoveTarget},
    {kSourceDone, "x", kCaptureTarget},
    {kSourceSlash, "QKRBN", kSourceSlashLetter},
    {kSourceSlash, kDigits, kSourceSlashDigit},
    {kSourceSlashLetter, kDigits, kSourceSlashDigit},
    {kSourceSlashLetter, "-", kMoveTarget},
    {kSourceSlashLetter, "x", kCaptureTarget},
    {kSourceSlashDigit, "-", kMoveTarget},
    {kSourceSlashDigit, "x", kCaptureTarget},
    {kMoveTarget, "QK", kMoveWing},
    {kMoveTarget, "RBN", kMoveFile},
    {kMoveWing, "RBN", kMoveFile},
    {kMoveWing, kDigits, kEndNode},
    {kMoveFile, kDigits, kEndNode},
    {kCaptureTarget, "P", kCapturedPawn},
    {kCaptureTarget, "RBN", kCapturedPiece},
    {kCaptureTarget, "Q", kCapturedQueen},
    {kCaptureTarget, "K", kCapturedKing},
    {kCapturedPawn, "/", kTargetSlash},
    {kCapturedPiece, "P", kEndNode},
    {kCapturedPiece, "/", kTargetSlash},
    {kCapturedQueen, "/", kTargetSlash},
    {kCapturedQueen, "RBN", kCapturedWingPiece},
    {kCapturedQueen, "P", kEndNode},
    {kCapturedKing, "RBN", kCapturedWingPiece},
    {kCapturedKing, "P", kEndNode},
    {kCapturedWingPiece, "P", kEndNode},
    {kTargetSlash, "QKRBN", kTargetSlashLetter},
    {kTargetSlash, kDigits, kEndNode},
    {kTargetSlashLetter, kDigits, kEndNode},
};

enum AlgNode : int8_t { kAlgStart, kAlgBody, kAlgTail };

// Files must be lower case here, so this grammar reads the typed text, not the upper-cased move
// text. The tail is reached only through x: exd6 goes kAlgBody on e, kAlgTail on x, and stays in
// kAlgTail for d and 6.
constexpr GrammarRule kAlgRules[] = {
    {kAlgStart, "RNBQKabcdefgh", kAlgBody},
    {kAlgBody, "abcdefgh12345678", kAlgBody},
    {kAlgBody, "x", kAlgTail},
    {kAlgTail, "abcdefgh12345678 ", kAlgTail},
};

}  // namespace

const Grammar kDescGrammar = {kDescRules, static_cast<int>(std::size(kDescRules)), 3};
const Grammar kAlgGrammar = {kAlgRules, static_cast<int>(std::size(kAlgRules)), 2};

bool grammar_accepts(const Grammar& grammar, const char* text) {
  int node = 0;
  size_t n = std::strlen(text);
  for (size_t i = 0; i < n; ++i) {
    if (node == kEndNode) return false;  // a character after an end entry
    const GrammarRule* hit = nullptr;
    for (int r = 0; r < grammar.count && hit == nullptr; ++r) {
      const GrammarRule& rule = grammar.rules[r];
      if (rule.node == node && std::strchr(rule.chars, text[i]) != nullptr) hit = &rule;
    }
    if (hit == nullptr) return false;
    node = hit->next;
  }
  // With these grammars' minimums an empty text is refused, while a text that stops at a node
  // without reaching end is still accepted.
  return n >= static_cast<size_t>(grammar.min_length);
}

}  // namespace kly::notation
