// Shared test vocabulary for the table engine: a scratch folder and a table engine per test, a way
// to run engine code and see which error it raised, and small builders for tables and raw files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/dbf_table.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/field_value.h"

namespace kly::engine::testing {

struct Caught {
  int code = 0;  // 0 when nothing was raised
  std::string message;
};

// Runs fn under a frame of engine that catches every code.
template <class Fn>
Caught catch_error(Engine& engine, Fn&& fn) {
  ErrorFrame frame(engine);
  Caught c;
  if (frame.run(std::forward<Fn>(fn)) != 0) {
    c.code = frame.code();
    if (frame.message() != nullptr) c.message = frame.message();
  }
  return c;
}

inline FieldDescriptor field(const char* name, char type, int width, int decimals = 0) {
  FieldDescriptor d = {};
  std::memcpy(d.name, name, std::min(std::strlen(name), sizeof d.name));
  d.type = type;
  d.width = static_cast<uint8_t>(width);
  d.decimals = static_cast<uint8_t>(decimals);
  return d;
}

inline std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The first field's text of every record of the table at path, in file order, read through a
// handle of its own (the test fails when the table cannot be read).
inline std::vector<std::string> first_field_texts(Engine& engine, const std::string& path) {
  std::vector<std::string> out;
  Caught c = catch_error(engine, [&] {
    Table t = dbf_open(engine, path.c_str(), 0);
    for (uint32_t r = 1; r <= dbf_record_count(*t); ++r) {
      dbf_goto(*t, static_cast<int32_t>(r), 0);
      const Value& v = field_value(t.get(), 0, 'C');
      out.emplace_back(v.chars.text, v.chars.length);
    }
    dbf_close(t);
  });
  EXPECT_EQ(c.code, 0) << c.message;
  return out;
}

// Appends a record whose bytes after the flag are text (padded with blanks).
inline void append_text(DbfTable& t, const std::string& text) {
  dbf_append(t);
  uint8_t* r = dbf_write_record(t);
  std::memset(r, ' ', t.record_length - 1u);
  std::memcpy(r, text.data(), std::min<size_t>(text.size(), t.record_length - 1u));
}

// A fresh folder and a fresh table engine for each test; the folder is removed afterwards. The
// engine outlives every table a derived fixture holds (it is destroyed after them).
class ScratchDir : public ::testing::Test {
 protected:
  // Runs fn under a frame of this test's engine (or of another).
  template <class Fn>
  Caught catch_error(Fn&& fn) {
    return testing::catch_error(engine_, std::forward<Fn>(fn));
  }
  template <class Fn>
  Caught catch_error(Engine& engine, Fn&& fn) {
    return testing::catch_error(engine, std::forward<Fn>(fn));
  }

  void SetUp() override {
    char tmpl[] = "/tmp/kly_engine_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  Engine engine_;
  std::string dir_;
};

}  // namespace kly::engine::testing
