// A move's note as one value: 13 lines of 30 characters, blank padded, without terminators. The
// notes table stores it (notes_store.h), the note editor edits it and the game-file tools turn it
// into a comment and back. The one place the size of a note is written down.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace kly::movedb {

inline constexpr int kNoteLines = 13;
inline constexpr int kNoteWidth = 30;

struct Note {
  char lines[kNoteLines][kNoteWidth];

  Note() { clear(); }

  // Every line blank.
  void clear() { std::memset(lines, ' ', sizeof lines); }

  // Line i, its 30 characters trailing blanks included. REQUIRES: 0 <= i < kNoteLines.
  std::string line(int i) const { return std::string(lines[i], kNoteWidth); }

  // Line i becomes text, cut at 30 characters or padded with blanks. REQUIRES: 0 <= i < kNoteLines.
  void set_line(int i, std::string_view text) {
    const size_t n = text.size() < kNoteWidth ? text.size() : size_t{kNoteWidth};
    std::memcpy(lines[i], text.data(), n);
    std::memset(lines[i] + n, ' ', kNoteWidth - n);
  }

  bool operator==(const Note& other) const {
    return std::memcmp(lines, other.lines, sizeof lines) == 0;
  }
};

}  // namespace kly::movedb
