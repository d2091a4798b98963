// The character sets between game files and notes. Game files are read as UTF-8, a byte
// sequence that is not UTF-8 being taken as Latin-1 (older files), and written as UTF-8. Notes
// hold code page 437, the screen's character set: text goes into a note through
// `cp437_from_utf8` (typographic punctuation takes its plain form; any other character 437 has
// no glyph for becomes "?" and is counted) and comes out
// through `utf8_from_cp437`. The 437 table and the UTF-8 decoding are the screen's
// (platform/cp437).
#pragma once

#include <cstddef>
#include <string>

namespace kly::pgn {

// The text as UTF-8: valid UTF-8 sequences are kept, every other byte is read as the Latin-1
// character of its value. Text that is all ASCII comes back unchanged.
std::string utf8_from_file_text(const std::string& bytes);

// UTF-8 text in code page 437. Typographic punctuation 437 lacks takes its plain form (curly
// quotes, dashes, the ellipsis "...", thin and other spaces as a blank (the no-break space is
// 437's 255); soft hyphens and
// zero-width characters are dropped); any other character without a code becomes "?" and adds 1
// to unmapped.
std::string cp437_from_utf8(const std::string& utf8, long& unmapped);

// Code page 437 text as UTF-8 (a zero byte is a blank, 255 a no-break space).
std::string utf8_from_cp437(const std::string& cp437);

// Input quoted in a message is cut to this many characters.
inline constexpr size_t kExcerptLength = 60;

// The text as a message quotes it: whole when it has at most kExcerptLength characters, else
// its first kExcerptLength characters (never half a UTF-8 sequence) and "...". A line of
// garbage is never echoed whole.
std::string excerpt(const std::string& text);

}  // namespace kly::pgn
