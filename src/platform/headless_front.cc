// The scripted front end and the two screenshot writers.
#include "platform/headless_front.h"

#include <cstdio>

#include "platform/png_writer.h"

namespace kly::platform {

std::string save_screen_png(const Pc& pc, const std::string& path) {
  const std::vector<uint8_t> rgba = pc.ega.to_rgba();
  return write_png(path, rgba.data(), kScreenWidth, kScreenHeight);
}

std::string save_screen_text(const Pc& pc, const std::string& path) {
  const std::string text = pc.video.text_screen_utf8();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "cannot write " + path;
  // A short write and a failed close both count as failure, and fclose runs either way because ok
  // is worked out first.
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !ok) return "cannot write " + path;
  return std::string();
}

HeadlessFront::HeadlessFront(const Pc& pc, std::vector<ScriptStep> script, std::string shot_dir)
    : pc_(pc), script_(std::move(script)), shot_dir_(std::move(shot_dir)) {
  // The trailing slash lets take_shot join directory and name by plain concatenation; an empty
  // directory stays empty, so names resolve against the current directory.
  if (!shot_dir_.empty() && shot_dir_.back() != '/') shot_dir_ += '/';
}

void HeadlessFront::take_shot(const std::string& name) {
  // A name starting with '/' is taken as it stands and ignores the shot directory.
  const std::string base = (!name.empty() && name[0] == '/') ? name : shot_dir_ + name;
  // Both files are tried even when the first fails, and each failure is kept in errors_.
  for (const std::string& err :
       {save_screen_png(pc_, base + ".png"), save_screen_text(pc_, base + ".txt")}) {
    if (!err.empty()) errors_.push_back(err);
  }
}

std::optional<uint16_t> HeadlessFront::next_key(bool wait) {
  for (; next_ < script_.size() && script_[next_].kind != ScriptStep::Kind::kKey; ++next_) {
    if (script_[next_].kind == ScriptStep::Kind::kPause) {
      // next_ stays on the pause, so every look answers with no key until a waiting call steps
      // past it.
      if (!wait) return std::nullopt;  // no key waiting yet; the source stays open
      continue;
    }
    take_shot(script_[next_].shot);
  }
  // The key step is handed out and next_ moves past it, so the next call starts with the steps
  // after it.
  if (next_ < script_.size()) return script_[next_++].key;
  closed_ = true;
  return std::nullopt;
}

void HeadlessFront::finish() {
  // Pauses and keys left over are skipped; only the shots are taken, all from the final screen.
  for (; next_ < script_.size(); ++next_) {
    if (script_[next_].kind == ScriptStep::Kind::kShot) take_shot(script_[next_].shot);
  }
  closed_ = true;
}

}  // namespace kly::platform
