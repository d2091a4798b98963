// The program's waits as the web page sees them: at each key the program asks for, whether it is
// reading typed text (platform/front/text_read.h), so a phone's page opens its keyboard exactly
// at the file-name prompt, the create question, a typed move, a note, and never in the lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/kly_main.h"
#include "platform/front/text_read.h"
#include "platform/pc/pc.h"
#include "support/scripted_keys.h"
#include "support/temp_cwd.h"

namespace kly::app {
namespace {

class TextReadProgramTest : public ::testing::Test {
 protected:
  test::TempCwd dir;
  platform::Pc pc;
};

TEST_F(TextReadProgramTest, TextIsReadAtThePromptsAndInTheNoteOnly) {
  struct Step {
    const char* name;
    const char* keys;  // the keys typed from this wait on
    bool text;         // whether the program reads text at this wait
  };
  const Step steps[] = {
      {"file-name prompt", "\"o\"", true},
      {"file-name prompt, a letter typed", "Enter", true},
      {"create question", "\"C\"", true},
      {"move list", "Down", false},
      {"move list, one step on", "Down", false},
      {"alternates of the start", "\"e\"", true},
      {"a move being typed", "\"4\"", true},
      {"a move being typed, two letters", "Enter", true},
      {"alternates, the move entered", "Enter", false},
      {"move list after the move", "F8", false},
      {"note editor", "\"\xc3\xa9\"", true},
      {"note editor, a letter typed", "Esc", true},
      {"move list after the note", "Esc", false},
  };
  std::vector<uint16_t> keys;
  std::vector<size_t> first_key;
  for (const Step& s : steps) {
    first_key.push_back(keys.size());
    for (uint16_t k : test::script_keys(s.keys)) keys.push_back(k);
  }
  std::vector<int> seen(keys.size() + 1, -1);
  test::ScriptedKeys source(keys, [&](size_t handed) {
    if (handed < seen.size() && seen[handed] < 0) seen[handed] = platform::reads_text(pc.video);
  });
  pc.keyboard.set_source(&source);
  kly_main(pc);
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(steps[i].name);
    EXPECT_EQ(seen[first_key[i]], steps[i].text ? 1 : 0);
  }
}

}  // namespace
}  // namespace kly::app
