// kly-play: the program without a window. Keys and mouse clicks come from a key script (--keys
// FILE and/or the remaining arguments); --dir is the program's current directory (made when
// missing); --png and --text save the last screen shown while keys were being read (before the
// program was ended); shot:NAME in the script saves the screen at that point into the caller's
// directory.
// Exit status: the program's own; 2 for bad arguments, a bad script or an output that could not
// be written; 4 when the program kept asking for keys long after the script ended.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/kly_main.h"
#include "platform/front/headless_front.h"
#include "platform/host/key_script.h"
#include "platform/pc/dos_files.h"
#include "platform/pc/pc.h"
#include "ui/board_pick.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitStuck = 4;

const char kUsage[] =
    "usage: kly-play [--dir DIR] [--keys FILE] [--png FILE] [--text FILE] [KEY ...]\n"
    "  Runs KLY without a window. Keys: Esc Enter Space Backspace Home End PgUp PgDn Ins Del\n"
    "  F1 F8 F9 F10 Up Down Left Right Alt-I Alt-D Alt-K Alt-E Alt-U Alt-R Alt-B Alt-F\n"
    "  Alt-N Alt-T, \"text\" to type (UTF-8; letters such as é type their code page 437 codes),\n"
    "  shot:NAME for a screenshot (NAME.png and NAME.txt), pause to let an engine search (Alt-E)\n"
    "  run to its end. The mouse: click:e2 (a board square, as the board is drawn), click:COL,ROW\n"
    "  (a text cell), drag:e2-e4 or drag:COL,ROW-COL,ROW. When the keys run out the program is\n"
    "  ended; --png and --text save the last screen shown before that.\n"
    "  --dir DIR    the program's current directory, where KLY.CFG and the databases are\n"
    "               (made when it does not exist; default: the current directory)\n"
    "  --keys FILE  read the key script from FILE (before the keys given as arguments)\n"
    "  --png FILE   save the last screen shown as a PNG picture\n"
    "  --text FILE  save the last screen shown as its 80 x 25 characters, in UTF-8\n"
    "  --help       print this text\n"
    "  Exit status: the program's own; 2 bad arguments, a bad script or an output not\n"
    "  written; 4 the program kept asking for keys after the script ended.\n";

// One line on standard error, before anything runs.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "kly-play: %s\n", message.c_str());
  return kExitUsage;
}

std::string absolute(const std::string& cwd, const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return cwd + "/" + path;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir, keys_file, png_file, text_file;
  std::vector<std::string> key_args;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::string* target = nullptr;
    std::string value;
    for (auto [name, slot] : {std::pair{"--dir", &dir}, std::pair{"--keys", &keys_file},
                              std::pair{"--png", &png_file}, std::pair{"--text", &text_file}}) {
      const size_t len = std::strlen(name);
      if (arg == name) {
        if (i + 1 >= argc) return usage_error(arg + " needs a value");
        target = slot;
        value = argv[++i];
      } else if (arg.compare(0, len, name) == 0 && arg.size() > len && arg[len] == '=') {
        target = slot;
        value = arg.substr(len + 1);
      }
    }
    if (target) {
      if (value.empty()) return usage_error(arg + " needs a value");
      *target = value;
    } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      return usage_error("unknown option " + arg + " (kly-play --help shows the usage)");
    } else {
      key_args.push_back(arg);
    }
  }

  const std::string caller_dir = kly::platform::dos_current_directory();
  std::string script;
  if (!keys_file.empty()) {
    std::ifstream in(keys_file, std::ios::binary);
    std::error_code ec;
    if (!in || !std::filesystem::is_regular_file(keys_file, ec)) {
      return usage_error("cannot read the key script " + keys_file);
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return usage_error("cannot read the key script " + keys_file);
    script = text.str() + "\n";
  }
  for (const std::string& a : key_args) script += a + " ";

  std::vector<kly::platform::ScriptStep> steps;
  std::string error;
  if (!kly::platform::parse_key_script(script, &steps, &error)) return usage_error(error);

  png_file = absolute(caller_dir, png_file);
  text_file = absolute(caller_dir, text_file);
  if (!dir.empty()) {
    // A folder not there yet is made (with the folders above it), as a first session needs.
    std::error_code made;
    std::filesystem::create_directories(dir, made);
    if (made) return usage_error("cannot make the directory " + dir + ": " + made.message());
    if (::chdir(dir.c_str()) != 0)
      return usage_error("cannot use the directory " + dir + ": " + std::strerror(errno));
  }

  kly::platform::Pc pc;
  kly::platform::HeadlessFront front(pc, std::move(steps), caller_dir);
  front.set_square_locator(kly::ui::locate_square);
  pc.keyboard.set_source(&front);
  int status;
  try {
    status = kly::app::kly_main(pc);
  } catch (const kly::platform::PowerOff&) {
    std::fputs("kly-play: the program kept asking for keys after the key script ended\n", stderr);
    status = kExitStuck;
  }
  front.finish();

  std::vector<std::string> failures = front.errors();
  const kly::platform::ScreenCopy& seen = front.last_seen();
  if (!png_file.empty()) failures.push_back(kly::platform::save_copy_png(seen, png_file));
  if (!text_file.empty()) failures.push_back(kly::platform::save_copy_text(seen, text_file));
  bool failed = false;
  for (const std::string& f : failures) {
    if (f.empty()) continue;
    std::fprintf(stderr, "kly-play: %s\n", f.c_str());
    failed = true;
  }
  return failed ? kExitUsage : status;
}
