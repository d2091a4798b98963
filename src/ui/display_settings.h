// The display settings: eight colours and the notation shown, set to their defaults at start and
// changed only by reading KLY.CFG (and the notation by F9). Colours are EGA colour numbers 0-15.
#pragma once

#include <cstdint>

namespace kly::ui {

inline constexpr uint8_t kNotationDescriptive = 33;
inline constexpr uint8_t kNotationAlgebraic = 34;

struct DisplaySettings {
  uint8_t white_pieces = 15;    // WHITEPIECES
  uint8_t black_pieces = 0;     // BLACKPIECES
  uint8_t light_squares = 7;    // LIGHTSQUARES
  uint8_t dark_squares = 8;     // DARKSQUARES
  uint8_t messages = 7;         // MESSAGES
  uint8_t notes = 7;            // NOTES
  uint8_t moves = 7;            // MOVES
  uint8_t alternate_moves = 7;  // ALTERNATEMOVES
  uint8_t display_notation = kNotationDescriptive;  // DISPLAYNOTATION
};

}  // namespace kly::ui
