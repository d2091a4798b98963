/*
 * Tests the engine's error frames and error texts. An ErrorFrame is pushed onto its Engine when
 * constructed, and run() executes a callable and returns the caught code, or 0 when nothing was
 * raised. raise unwinds to the innermost frame that is inside its run(), has not caught yet, and
 * whose catch code matches the raised code or is 0, which catches everything; frames above it are
 * discarded. When no frame catches, the error leaves as an EngineError exception that
 * report_uncaught can print. error_text maps codes to texts.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/error_codes.h"
#include "table_fixture.h"

namespace kly::engine {
namespace {

using testing::catch_error;

TEST(ErrorFrames, MatchingCodeAndCatchAll) {
  Engine engine;
  struct Case {
    const char* name;
    uint16_t catch_code;
    uint16_t raised;
    // The outer frame catches all, so a code the inner frame lets pass shows up as outer_result.
    int expect_inner;  // run() result of the inner frame, -1 when it did not catch
  } cases[] = {
      {"specific code caught", 0x3008, 0x3008, 0x3008},
      {"other code passes", 0x3008, 0x4002, -1},
      {"catch all", 0, 0x4002, 0x4002},
      {"code 0 reads as 1", 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int inner_result = -1;
    ErrorFrame outer(engine);
    int outer_result = outer.run([&] {
      ErrorFrame inner(engine, c.catch_code);
      inner_result = inner.run([&] { raise(c.raised, "text"); });
      // These checks run only when the inner frame caught; otherwise the raise has already unwound
      // past them.
      EXPECT_EQ(inner.code(), c.raised);
      EXPECT_STREQ(inner.message(), "text");
    });
    EXPECT_EQ(inner_result, c.expect_inner);
    EXPECT_EQ(outer_result, c.expect_inner == -1 ? c.raised : 0);
    // Only the outer frame is left once the inner frame has gone out of scope.
    EXPECT_EQ(engine.error_frame_depth(), 1);
  }
}

TEST(ErrorFrames, FrameThatCaughtCatchesNothingMore) {
  Engine engine;
  ErrorFrame outer(engine);
  int outer_result = outer.run([&] {
    ErrorFrame inner(engine);
    EXPECT_EQ(inner.run([] { raise(0x3005); }), 0x3005);
    // A frame catches at most once, so this second raise skips the inner frame and reaches the
    // outer one.
    raise(0x3006);  // the inner frame is still pushed but has caught already
  });
  EXPECT_EQ(outer_result, 0x3006);
  EXPECT_EQ(outer.code(), 0x3006);
}

TEST(ErrorFrames, FramesAboveTheCatcherAreDiscarded) {
  Engine engine;
  ErrorFrame outer(engine);
  int depth_inside = 0;
  outer.run([&] {
    ErrorFrame a(engine, 0x3001);  // neither catches 0x1001
    ErrorFrame b(engine, 0x3002);
    depth_inside = engine.error_frame_depth();
    raise(0x1001);
  });
  EXPECT_EQ(depth_inside, 3);
  // Catching in the outer frame pops a and b, which were pushed above it.
  EXPECT_EQ(engine.error_frame_depth(), 1);
}

TEST(ErrorFrames, FrameOutsideItsRunCatchesNothing) {
  Engine engine;
  ErrorFrame outer(engine);
  int result = outer.run([&] {
    ErrorFrame idle(engine);  // pushed, but the raise below is not inside idle.run()
    raise(0x3009);
  });
  EXPECT_EQ(result, 0x3009);
}

TEST(ErrorFrames, MessageIsCutTo79Characters) {
  Engine engine;
  std::string long_text(100, 'x');
  auto c = catch_error(engine, [&] { raise(0x3011, long_text.c_str()); });
  EXPECT_EQ(c.code, 0x3011);
  EXPECT_EQ(c.message, std::string(79, 'x'));
}

TEST(ErrorFrames, CaughtMessageRaisedAgainReachesTheOuterFrame) {
  Engine engine;
  std::string text(90, 'y');
  auto c = catch_error(engine, [&] {
    ErrorFrame inner(engine);
    // Raising the caught code and message again hands the already shortened 79-character text on
    // to the outer frame.
    if (inner.run([&] { raise(0x4007, text.c_str()); }) != 0) raise(inner.code(), inner.message());
  });
  EXPECT_EQ(c.code, 0x4007);
  EXPECT_EQ(c.message, std::string(79, 'y'));
}

TEST(ErrorFrames, RaiseAtNamesModuleAndLine) {
  Engine engine;
  auto c = catch_error(engine, [&] { raise_at(0x300C, "dbmodr", 112); });
  EXPECT_EQ(c.code, 0x300C);
  // raise_at builds the message from the module name and line number.
  EXPECT_EQ(c.message, "Source file dbmodr, Line 112");
}

// Pushes frames recursively until the 59th fails.
void push_frames(Engine& engine, int n, int* pushed) {
  ErrorFrame f(engine, 0x3001);  // lets 0x100C pass
  *pushed = n;
  if (n < 1000) push_frames(engine, n + 1, pushed);
}

TEST(ErrorFrames, FiftyNinthFrameRaisesToTheFramesBelow) {
  Engine engine;
  int pushed = 0;
  // catch_error's frame is the first.
  auto c = catch_error(engine, [&] { push_frames(engine, 2, &pushed); });
  EXPECT_EQ(c.code, kErrTooManyFrames);
  // The count starts at 2 because catch_error's frame is the first; frames 1 to 58 were pushed,
  // and the 59th raised while being constructed, before it could record its number.
  EXPECT_EQ(pushed, 58);
  // catch_error's own frame is popped as well, leaving no frame.
  EXPECT_EQ(engine.error_frame_depth(), 0);
}

TEST(ErrorFrames, ErrorNoFrameCatchesLeavesTheEngineAsOneException) {
  Engine engine;
  bool reached = false;
  try {
    ErrorFrame other(engine, 0x3001);
    other.run([] { raise(0x4007, "MOVES.DBF"); });
    // Not reached: nothing matches 0x4007, so raise throws EngineError out of run().
    reached = true;
  } catch (const EngineError& e) {
    EXPECT_EQ(e.code(), 0x4007);
    EXPECT_STREQ(e.message(), "MOVES.DBF");
  }
  EXPECT_FALSE(reached) << "the process goes on and the error reaches the caller";
  EXPECT_EQ(engine.error_frame_depth(), 0);
}

TEST(ErrorFrames, UncaughtErrorOutput) {
  // The report a main makes of an error nothing caught, run in a child whose standard output goes
  // to a pipe, so the exact lines and the exit status can be compared.
  struct Case {
    const char* name;
    const char* message;
    std::string expected;
  } cases[] = {
      {"without message", nullptr, std::string("Error: ") + "Operand expected" + "\n"},
      {"with message", "MOVES.DBF",
       std::string("Error: ") + "Operand expected" + "\nMessage: MOVES.DBF\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Flushing before the fork keeps output still buffered in the parent from being printed a
    // second time by the child.
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      try {
        raise(0x4007, c.message);
      } catch (const EngineError& e) {
        // report_uncaught returns 1, which becomes the child's exit status checked below.
        std::exit(report_uncaught(e));
      }
    }
    // The parent closes its write end so that read sees end of file once the child exits.
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(ErrorTexts, LibraryOwnAndUnknown) {
  // Numbers below 37 take the C library's strerror text.
  EXPECT_EQ(error_text(2), std::string(std::strerror(2)));
  EXPECT_EQ(error_text(0), std::string(std::strerror(0))) << "every number below 37 is the library's";
  EXPECT_EQ(error_text(36), std::string(std::strerror(36)));
  // Other unknown codes are shown in upper-case hex: 7000 is 0x1B58.
  EXPECT_EQ(error_text(7000), "Unknown exception: 1B58");
  EXPECT_EQ(error_text(0x3002), "Unknown exception: 3002");
}

TEST(ErrorTexts, EveryEngineCodeHasItsOwnText) {
  // The codes that carry a text, by range.
  const std::pair<int, int> ranges[] = {
      {0x1000, 0x1001}, {0x1008, 0x100F}, {0x12C1, 0x12C4}, {0x3001, 0x3001}, {0x3003, 0x301A},
      {0x4001, 0x4010}, {0x4012, 0x4018}, {0x401A, 0x4021}, {0x4023, 0x4025}, {0x4028, 0x402B},
      {0x402D, 0x4033}, {0x4044, 0x404D}};
  int count = 0;
  std::set<std::string> seen;
  for (auto [lo, hi] : ranges) {
    for (int code = lo; code <= hi; ++code) {
      std::string text = error_text(static_cast<uint16_t>(code));
      EXPECT_EQ(text.find("Unknown exception"), std::string::npos) << std::hex << code;
      EXPECT_TRUE(seen.insert(text).second) << "text repeated: " << text;
      ++count;
    }
  }
  // The ranges add up to 2 + 8 + 4 + 1 + 24 + 16 + 7 + 8 + 3 + 4 + 7 + 10 = 94 codes, each with a
  // text of its own.
  EXPECT_EQ(count, 94);
  // 0x4011 falls in a gap between the ranges, so it reads as unknown.
  EXPECT_EQ(std::string(error_text(0x4011)).find("Unknown exception"), 0u);
}

}  // namespace
}  // namespace kly::engine
