// kly-pgn's own files: a game or book file read whole, and an output file written so that a
// failure leaves the named file as it was. Every failure is one message naming the file the user
// gave (never a temporary) and the reason, as "cannot read F: Is a directory".
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kly::app {

// Whether path can be opened for reading as a file (a folder cannot); false with the message.
// Nothing is read, so a pipe given as a file is still whole afterwards.
bool check_input(const std::string& path, std::string& error);

// Reads the whole file (a pipe or a device too, but no folder); false with the message.
bool read_input(const std::string& path, std::string& text, std::string& error);

// Where an output goes as it is written: standard output, or a new file beside the named one
// that takes its name only once everything was written. A named file that is a device or a pipe
// is written straight; a link keeps pointing at its file, which is the one replaced.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // an unfinished new file is removed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // path "" is standard output. False with the message (a folder, a missing folder, no right
  // to write there); nothing is then left behind.
  bool open(const std::string& path, std::string& error);
  void write(std::string_view text);
  // Flushes and, for a new file, gives it its name; false with the message when anything
  // could not be written (the named file is then as it was).
  bool finish(std::string& error);

 private:
  std::string failure_text(int error) const;

  std::string path_;    // as the user gave it
  std::string target_;  // the file the new one replaces (a link's file)
  std::string temp_;    // the new file, "" when written straight
  std::FILE* file_ = nullptr;
  int write_error_ = 0;  // the first write's errno, 0 while all went well
};

}  // namespace kly::app
