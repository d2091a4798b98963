// The scripted front end and the two screenshot writers.
#include "platform/front/headless_front.h"

#include <cstdio>

#include "platform/host/png_writer.h"

namespace kly::platform {

// The copy must hold exactly kScreenWidth × kScreenHeight RGBA bytes. A copy with empty rgba, such
// as the one save_screen_text builds, gets the error instead of a PNG.
std::string save_copy_png(const ScreenCopy& copy, const std::string& path) {
  if (copy.rgba.size() != static_cast<size_t>(kScreenWidth) * kScreenHeight * 4) {
    return "no screen to write to " + path;
  }
  return write_png(path, copy.rgba.data(), kScreenWidth, kScreenHeight);
}

// A short write and a failing fclose both give the error, and the file is closed either way.
std::string save_copy_text(const ScreenCopy& copy, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "cannot write " + path;
  const bool ok = std::fwrite(copy.text.data(), 1, copy.text.size(), f) == copy.text.size();
  if (std::fclose(f) != 0 || !ok) return "cannot write " + path;
  return std::string();
}

std::string save_screen_png(const Pc& pc, const std::string& path) {
  return save_copy_png(ScreenCopy{pc.ega.to_rgba(), {}}, path);
}

std::string save_screen_text(const Pc& pc, const std::string& path) {
  return save_copy_text(ScreenCopy{{}, pc.video.text_screen_utf8()}, path);
}

// A slash is appended so that shot_dir_ + name forms a path. The construction-time screen becomes
// last_seen_ before any key is asked for.
HeadlessFront::HeadlessFront(Pc& pc, std::vector<ScriptStep> script, std::string shot_dir)
    : pc_(pc), script_(std::move(script)), shot_dir_(std::move(shot_dir)) {
  if (!shot_dir_.empty() && shot_dir_.back() != '/') shot_dir_ += '/';
  remember_screen();
}

void HeadlessFront::take_shot(const std::string& name) {
  // A name beginning with '/' is used as it stands and ignores shot_dir_. Both files are attempted
  // even when the first fails, and each failure is recorded.
  const std::string base = (!name.empty() && name[0] == '/') ? name : shot_dir_ + name;
  for (const std::string& err :
       {save_screen_png(pc_, base + ".png"), save_screen_text(pc_, base + ".txt")}) {
    if (!err.empty()) errors_.push_back(err);
  }
}

void HeadlessFront::remember_screen() {
  // A copy is taken only when the EGA generation or the video mode has changed. The initial
  // all-ones generation forces the first copy.
  if (pc_.ega.generation() == last_seen_generation_ && pc_.video.mode() == last_seen_mode_) return;
  last_seen_generation_ = pc_.ega.generation();
  last_seen_mode_ = pc_.video.mode();
  last_seen_ = ScreenCopy{pc_.ega.to_rgba(), pc_.video.text_screen_utf8()};
}

void HeadlessFront::mouse_step(const ScriptStep& step) {
  const MousePlace& p = step.place;
  std::optional<ScreenPoint> at;
  if (p.square.empty()) {
    // Without a square, the click lands in the middle of the text cell, with column 3 giving x =
    // 28. A square needs the locator, and when there is none, or it returns nullopt, an error is
    // recorded instead.
    at = ScreenPoint{p.col * 8 + 4, p.row * kFontHeight + kFontHeight / 2};
  } else if (locator_) {
    at = locator_(pc_, p.square);
  }
  if (!at) {
    errors_.push_back("the click on " + p.square + " found no board on the screen");
    return;
  }
  if (step.kind == ScriptStep::Kind::kPress) {
    pc_.mouse.press(1, at->x, at->y);
  } else {
    pc_.mouse.release(1, at->x, at->y);
  }
}

std::optional<uint16_t> HeadlessFront::next_key(bool wait) {
  if (!closed_) remember_screen();
  while (next_ < script_.size()) {
    // A busy request stops at a pause without consuming it, so the next ordinary request passes
    // it.
    if (script_[next_].kind == ScriptStep::Kind::kPause && busy_look_) return std::nullopt;
    const ScriptStep& step = script_[next_++];
    switch (step.kind) {
      case ScriptStep::Kind::kPause:
        break;
      case ScriptStep::Kind::kShot:
        take_shot(step.shot);
        break;
      case ScriptStep::Kind::kPress:
        mouse_step(step);
        break;
      case ScriptStep::Kind::kRelease:
        mouse_step(step);
        // Without wait, a release hands control back so that the poller sees the click.
        if (!wait) return std::nullopt;
        break;
      case ScriptStep::Kind::kKey:
        return step.key;
    }
  }
  closed_ = true;
  return std::nullopt;
}

std::optional<uint16_t> HeadlessFront::next_key_while_busy() {
  busy_look_ = true;
  std::optional<uint16_t> k = next_key(false);
  busy_look_ = false;
  return k;
}

// Only the shot steps left in the script are carried out; the keys, clicks and pauses are skipped.
void HeadlessFront::finish() {
  for (; next_ < script_.size(); ++next_) {
    if (script_[next_].kind == ScriptStep::Kind::kShot) take_shot(script_[next_].shot);
  }
  closed_ = true;
}

}  // namespace kly::platform
