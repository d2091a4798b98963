// How the database routines show their error lines without knowing the screen: the owner of a
// Database passes an implementation of this interface. The screen's version writes the line at
// row 24, column 0 in colour 12, waits for any key and clears the message rows; a tool may write
// to standard error instead, and tests record the lines.
#pragma once

namespace kly::movedb {

class DbMessages {
 public:
  virtual ~DbMessages() = default;
  // Shows one error line ("Error #9201 in ADDAMOVE, press any key to continue"), waits for any
  // key, then clears the message rows.
  virtual void show_error(const char* text) = 0;
  // Clears the message rows.
  virtual void clear_messages() = 0;
  // Tells the user in one line what opening the database found and mended ("GAMES.NDX rebuilt
  // from its table ..."). The screen shows it on the message line until a key is pressed; a tool
  // writes it to standard error. By default it is shown as an error line.
  virtual void show_notice(const char* text) { show_error(text); }
};

}  // namespace kly::movedb
