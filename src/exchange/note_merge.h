// Joining a comment to the note a move has already: the kept note's text first, then the new
// text, wrapped together into the note's 13 lines of 30 characters as an imported comment is
// (so that exporting and importing the joined note gives the same lines again); what passes the
// 13 lines is cut. A comment whose words the note holds already adds nothing.
#pragma once

#include <string>

#include "movedb/note.h"

namespace kly::exchange {

enum class JoinResult {
  kJoined,   // out holds the kept text and then the new one, whole
  kCut,      // the same, cut at the note's last line
  kPresent,  // the note holds the comment's words already: out is the kept note
};

// text: the comment in code page 437.
JoinResult join_note(const movedb::Note& kept, const std::string& text, movedb::Note& out);

}  // namespace kly::exchange
