// One move (or one of the database's two header rows) as held in memory. The ten text fields come
// first, each zero-terminated with room for its width: laid out back to back they are exactly the
// row image of a moves-table row, so the database reads and writes a record in one piece. The
// decoded values after them are kept in step with the text fields by whoever fills a record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kly::chess {

// Flag word bits.
inline constexpr uint32_t kResultMask = 0x70;
inline constexpr uint32_t kResultForfeit = 0x10, kResultStalemate = 0x20, kResultResign = 0x20;
inline constexpr uint32_t kResultCheckmate = 0x40, kResultDraw = 0x60;
inline constexpr uint32_t kPromoMask = 0x700;
inline constexpr uint32_t kPromoBishop = 0x100, kPromoKnight = 0x200, kPromoRook = 0x400;
inline constexpr uint32_t kPromoQueen = 0x600;
inline constexpr uint32_t kCastleQueenSide = 0x800, kCastleKingSide = 0x1000;
inline constexpr uint32_t kEnPassantLeft = 0x2000;  // captured pawn at source - 1, else source + 1
inline constexpr uint32_t kEnPassant = 0x4000;

inline constexpr int kMoveListSize = 200;
// The alternates screen lists a page of 12 alternates at a time. The array holds every move a
// position and side can have stored: more than the (from, to) pairs one side can ever have (at
// most 321, with nine queens) plus the five result words.
inline constexpr int kAlternatesPage = 12;
inline constexpr int kAlternatesSize = 28 * kAlternatesPage;

struct MoveRecord {
  char FRS[65];      // board string of the position before the move
  char TURN[2];      // "W" or "B"
  char SRC[3];       // source square, "%02.2x"
  char DST[3];       // destination square, "%02.2x"
  char DN[11];       // descriptive text, blank padded; 10 blanks while not written
  char AN[7];        // algebraic text, blank padded; 6 blanks while not written
  char PM[2];        // letter of the moving piece
  char PC[2];        // letter of the destination's content before the move, or a blank
  char FLAG[6];      // flag word, "%05.5lx"
  char NOTENUM[6];   // note number, "00000" for none
  int16_t stored;    // 1 when the entry holds a move
  uint32_t flags;    // flag word
  uint8_t src;       // source square number
  uint8_t dst;       // destination square number
};

// Bytes of the row image at the front of a record.
inline constexpr size_t kMoveRowImageSize = offsetof(MoveRecord, NOTENUM) + sizeof(MoveRecord::NOTENUM);
static_assert(kMoveRowImageSize == 65 + 2 + 3 + 3 + 11 + 7 + 2 + 2 + 6 + 6);

// An empty entry: every text field blank-filled to its width (NOTENUM "00000", FLAG "00000"),
// stored 0, flag word and squares 0.
void clear_record(MoveRecord& rec);

// Copies text into a field of the given width, padding with blanks (a longer text is cut).
void set_field(char* field, size_t width, const char* text);

// Text forms: a square as two lowercase hex digits, a flag word or note number as five.
void square_text(uint8_t square, char out[3]);
void flag_text(uint32_t flags, char out[6]);
// Reads hexadecimal digits back; stops at the first character that is not one.
uint32_t hex_value(const char* text);

// Fills the text fields SRC, DST and FLAG from the decoded values.
void encode_record(MoveRecord& rec);
// Fills the decoded values (src, dst, flags) from SRC, DST and FLAG.
void decode_record(MoveRecord& rec);

}  // namespace kly::chess
