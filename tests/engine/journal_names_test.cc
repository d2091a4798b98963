// A journal replays only into the table it was written for, and a round that cannot begin ends
// the journal: the journals the replay sets aside (a table made again, another notebook's table
// under this one's name or over its bytes, an older copy, a journal too large),
// the ones it replays (the program's own after a power cut, a copied folder, a journal of the
// earlier format that fits), and what a failing round header leaves for a stop or a power cut.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "engine/dbf_sync.h"
#include "engine/dbf_table.h"
#include "engine/table_journal.h"
#include "support/faulty_file_system.h"
#include "table_fixture.h"

namespace kly::engine {
namespace {

namespace fs = std::filesystem;
using test::FaultyFileSystem;
using test::FilesInPlace;
using testing::append_text;
using testing::catch_error;
using testing::field;
using testing::read_file;
using testing::write_file;

class JournalNames : public testing::ScratchDir {
 protected:
  // In memory where the system has a memory folder: the cases make thousands of syncs, whose
  // durability the fault file system models itself.
  void SetUp() override {
    char memory[] = "/dev/shm/kly_journal_XXXXXX";
    if (::access("/dev/shm", W_OK) == 0 && mkdtemp(memory) != nullptr) {
      dir_ = memory;
    } else {
      ScratchDir::SetUp();
    }
    table_ = path("T.DBF");
    make_table(table_, "own");
  }
  // A table of the three fields with three records, closed without a journal.
  void make_table(const std::string& at, const std::string& word, int records = 3) {
    FieldDescriptor f[] = {field("NAME", 'C', 5), field("FLAG", 'C', 1), field("TEXT", 'C', 30)};
    dbf_create(engine_, at.c_str(), 3, f);
    engine::Table t = dbf_open(engine_, at.c_str(), 0);
    for (int i = 0; i < records; ++i) append_text(*t, word + std::to_string(i) + " first text");
    dbf_close(t);
  }
  std::string journal() const { return table_ + ".journal"; }

  // A session that rewrites the first record and adds one, each change committed, and then the
  // power goes: the table lost both, which only the journal holds. Returns the table as the
  // commits left it.
  std::vector<uint8_t> session_then_power_cut() {
    FaultyFileSystem files;
    FilesInPlace in_place(engine_, files);
    engine::Table t = dbf_open(engine_, table_.c_str(), 0);
    dbf_use_journal(*t);
    dbf_goto(*t, 1, 0);
    dbf_write_record(*t)[0] = 'X';
    dbf_sync_table(*t);
    append_text(*t, "added in the session");
    dbf_sync_table(*t);
    std::vector<uint8_t> committed = read_file(table_);
    files.lose_power();
    catch_error(engine_, [&] { dbf_close(t); });
    files.heal();
    return committed;
  }

  Engine engine_;
  std::string table_;
};

uint64_t fnv(const uint8_t* p, size_t n) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ULL;
  return h;
}
void put(std::vector<uint8_t>& b, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A journal as the earlier version of the program wrote it: round 1 begun at table_size, one
// entry that writes text at offset.
std::vector<uint8_t> old_journal(uint64_t table_size, uint16_t header_length,
                                 uint16_t record_length, uint64_t offset,
                                 const std::string& text) {
  std::vector<uint8_t> j(256 * 1024, 0);
  const char title[] = "KLY journal 1\n";
  std::memcpy(j.data(), title, sizeof title - 1);
  put(j, 16, 1, 8);
  put(j, 24, table_size, 8);
  put(j, 32, header_length, 2);
  put(j, 34, record_length, 2);
  put(j, 40, fnv(j.data(), 40), 8);
  const size_t e = 512, length = 12 + text.size();
  std::memcpy(&j[e], "KLYJ", 4);
  put(j, e + 4, length, 4);
  put(j, e + 8, 1, 8);
  put(j, e + 16, 0, 8);
  put(j, e + 24, offset, 8);
  put(j, e + 32, text.size(), 4);
  std::memcpy(&j[e + 36], text.data(), text.size());
  put(j, e + 24 + length, fnv(&j[e], 24 + length), 8);
  return j;
}

// Whose journal it is decides: the program's own and a copied folder's are replayed; a table
// made again, another notebook's table (renamed over this one's, or its bytes copied into this
// one's file), an older copy of the table, an old journal that does not fit, a journal larger
// than any the program writes are kept as .bad with one line, the
// table left exactly as it was.
TEST_F(JournalNames, AJournalReplaysOnlyIntoItsOwnTable) {
  struct Case {
    const char* name;
    // Changes the folder after the session; returns the table to open (its journal beside it).
    std::function<std::string()> setup;
    bool replayed;
    const char* why;  // in the line of a journal set aside
  };
  const Case cases[] = {
      {"the program's own, after a power cut", [this]() { return table_; }, true, ""},
      {"a copy of the whole folder",
       [this]() {
         const std::string copy = path("copy");
         fs::create_directory(copy);
         fs::copy_file(table_, copy + "/T.DBF");
         fs::copy_file(journal(), copy + "/T.DBF.journal");
         return copy + "/T.DBF";
       },
       true, ""},
      {"the table made again with the same bytes after its file went missing",
       [this]() {
         const std::vector<uint8_t> bytes = read_file(table_);
         fs::remove(table_);
         write_file(table_, bytes);
         return table_;
       },
       false, "the table was made again or replaced since"},
      {"another notebook's table renamed over this one's",
       [this]() {
         make_table(path("OTHER.DBF"), "other", 5);
         fs::rename(path("OTHER.DBF"), table_);
         return table_;
       },
       false, "the table was made again or replaced since"},
      {"another notebook's table copied into this one's file",
       [this]() {
         make_table(path("OTHER.DBF"), "other", 5);
         write_file(table_, read_file(path("OTHER.DBF")));
         return table_;
       },
       false, "the table holds other records than it was written for"},
      {"an older copy of the table",
       [this]() {
         std::vector<uint8_t> bytes = read_file(table_);
         bytes.resize(bytes.size() - 37);
         bytes[4] = 2;  // two records
         write_file(table_, bytes);
         return table_;
       },
       false, "the table was changed since"},
      {"a journal larger than any the program writes",
       [this]() {
         std::vector<uint8_t> bytes = read_file(journal());
         bytes.push_back(0);
         write_file(journal(), bytes);
         return table_;
       },
       false, "is larger than any journal this program writes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(journal());
    fs::remove(journal() + ".bad");
    fs::remove_all(path("copy"));
    fs::remove(table_);
    make_table(table_, "own");
    const std::vector<uint8_t> committed = session_then_power_cut();
    ASSERT_TRUE(fs::exists(journal()));
    ASSERT_FALSE(read_file(table_) == committed) << "the power cut took the table's writes";
    const std::string table = c.setup();
    const std::string kept_journal = table + ".journal";
    const std::vector<uint8_t> journal_bytes = read_file(kept_journal);
    const std::vector<uint8_t> table_bytes = read_file(table);

    std::string said;
    testing::Caught caught;
    caught = catch_error(engine_, [&] { said = replay_journal(engine_, table); });
    ASSERT_EQ(caught.code, 0) << caught.message;
    EXPECT_FALSE(fs::exists(kept_journal));
    if (c.replayed) {
      EXPECT_TRUE(read_file(table) == committed) << "the journal's commits are back";
      EXPECT_NE(said.find("written again from its journal"), std::string::npos) << said;
      EXPECT_FALSE(fs::exists(kept_journal + ".bad"));
    } else {
      EXPECT_TRUE(read_file(table) == table_bytes) << "the table was written";
      EXPECT_TRUE(read_file(kept_journal + ".bad") == journal_bytes);
      EXPECT_NE(said.find(c.why), std::string::npos) << said;
      EXPECT_NE(said.find("not replayed; kept as " + kept_journal + ".bad."), std::string::npos)
          << said;
    }
  }
}

// A journal of the earlier format names no table: it is replayed when it fits the table (as
// that version did), and kept as .bad when it does not.
TEST_F(JournalNames, AJournalOfTheEarlierFormatReplaysOnlyWhenItFits) {
  const std::vector<uint8_t> table = read_file(table_);
  const uint16_t header_length = static_cast<uint16_t>(table[8] | table[9] << 8);
  const uint16_t record_length = static_cast<uint16_t>(table[10] | table[11] << 8);
  const std::string text = "Y";
  const uint64_t offset = header_length + 1u;  // the first record's first byte after the flag
  struct Case {
    const char* name;
    uint64_t table_size;
    uint16_t record_length;
    bool replayed;
  };
  const Case cases[] = {
      {"fits", table.size(), record_length, true},
      {"the table was larger when its round began", table.size() + 1, record_length, false},
      {"another record length", table.size(), static_cast<uint16_t>(record_length + 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(table_, table);
    fs::remove(journal() + ".bad");
    const std::vector<uint8_t> j =
        old_journal(c.table_size, header_length, c.record_length, offset, text);
    write_file(journal(), j);
    std::string said;
    testing::Caught caught = catch_error(engine_, [&] { said = replay_journal(engine_, table_); });
    ASSERT_EQ(caught.code, 0) << caught.message;
    EXPECT_FALSE(fs::exists(journal()));
    std::vector<uint8_t> expected = table;
    if (c.replayed) expected[offset] = 'Y';
    EXPECT_TRUE(read_file(table_) == expected);
    EXPECT_EQ(fs::exists(journal() + ".bad"), !c.replayed) << said;
  }
}

// A file system that fails the rewrite of a journal's header (a 512-byte write at its start)
// or the sync after it, passing everything else to a fault file system; with kNothingEnds the
// journal can then be neither cut nor removed either.
class HeaderFaults final : public FileSystem {
 public:
  enum class Fail { kWrite, kShortWrite, kSync, kNothingEnds };
  HeaderFaults(FaultyFileSystem& inner, Fail fail) : in_(inner), fail_(fail) {}
  bool hit() const { return hit_; }

  std::string resolve(const std::string& n) override { return in_.resolve(n); }
  int open(const std::string& n) override { return track(n, in_.open(n)); }
  int open_read(const std::string& n) override { return track(n, in_.open_read(n)); }
  int create(const std::string& n) override { return track(n, in_.create(n)); }
  int close(int fd) override {
    journals_.erase(fd);
    return in_.close(fd);
  }
  long read_at(int fd, uint64_t o, void* b, size_t n) override { return in_.read_at(fd, o, b, n); }
  long write_at(int fd, uint64_t o, const void* b, size_t n) override {
    if (hit_ && full_) {
      full_ = false;
      errno = ENOSPC;
      return -1;
    }
    if (!hit_ && journals_.count(fd) != 0 && o == 0 && n == 512) {
      switch (fail_) {
        case Fail::kWrite:
        case Fail::kNothingEnds: hit_ = true; errno = EIO; return -1;
        case Fail::kShortWrite: hit_ = full_ = true; return in_.write_at(fd, o, b, n / 2);
        case Fail::kSync: header_fd_ = fd; break;
      }
    }
    return in_.write_at(fd, o, b, n);
  }
  int sync(int fd) override {
    if (!hit_ && fd == header_fd_) {
      hit_ = true;
      errno = EIO;
      return -1;
    }
    if (ending_refused() && journals_.count(fd) != 0) return refuse();
    return in_.sync(fd);
  }
  int sync_folder(const std::string& f) override { return in_.sync_folder(f); }
  void start_writeback(int fd) override { in_.start_writeback(fd); }
  bool durable_sync() const override { return in_.durable_sync(); }
  int lock(int fd, uint64_t o, uint64_t l, bool u) override { return in_.lock(fd, o, l, u); }
  int hold_file(int fd) override { return in_.hold_file(fd); }
  int rename(const std::string& f, const std::string& t) override { return in_.rename(f, t); }
  int link(const std::string& f, const std::string& t) override { return in_.link(f, t); }
  int remove(const std::string& n) override {
    if (ending_refused() && is_journal(n)) return refuse();
    return in_.remove(n);
  }
  int truncate(int fd, uint64_t size) override {
    if (ending_refused() && journals_.count(fd) != 0) return refuse();
    return in_.truncate(fd, size);
  }
  int64_t size(int fd) override { return in_.size(fd); }
  int status(const std::string& n, FileStatus& out) override { return in_.status(n, out); }
  int status(int fd, FileStatus& out) override { return in_.status(fd, out); }
  std::time_t now() override { return in_.now(); }

 private:
  static bool is_journal(const std::string& n) {
    return n.size() > 8 && n.compare(n.size() - 8, 8, ".journal") == 0;
  }
  int track(const std::string& n, int fd) {
    if (fd >= 0 && is_journal(n)) journals_.insert(fd);
    return fd;
  }
  bool ending_refused() const { return hit_ && fail_ == Fail::kNothingEnds; }
  static int refuse() {
    errno = EIO;
    return -1;
  }

  FaultyFileSystem& in_;
  Fail fail_;
  bool hit_ = false;
  bool full_ = false;
  int header_fd_ = -1;
  std::set<int> journals_;
};

// The header of a new round fails after the table was synced, at each place a round begins (a
// full journal, a large commit, a full sync, the close): the journal is ended before the change
// goes on, which is then done, and neither a stop nor a power cut that follows lets the old
// round write older bytes over the synced table. Only when the journal cannot be ended either
// does the change fail.
TEST_F(JournalNames, ARoundThatCannotBeginEndsTheJournal) {
  using Fail = HeaderFaults::Fail;
  struct Place {
    const char* name;
    std::function<void(engine::Table&, HeaderFaults&)> run;  // after three small commits
  };
  int n = 0;
  auto small_change = [&n](DbfTable& t) {
    ++n;
    dbf_goto(t, 1, 0);
    dbf_write_record(t)[1] = static_cast<uint8_t>('a' + n % 26);  // the first record rewritten
    append_text(t, "change " + std::to_string(n));
  };
  const Place places[] = {
      {"a full journal",
       [&](engine::Table& t, HeaderFaults& files) {
         for (int i = 0; i < 5000 && !files.hit(); ++i) {
           small_change(*t);
           dbf_sync_table(*t);
         }
       }},
      {"a large commit",
       [&](engine::Table& t, HeaderFaults&) {
         dbf_goto(*t, 1, 0);
         dbf_write_record(*t)[1] = 'L';
         for (int k = 0; k < 2500; ++k) append_text(*t, "bulk " + std::to_string(k));
         dbf_sync_table(*t);
       }},
      {"a full sync",
       [&](engine::Table& t, HeaderFaults&) {
         small_change(*t);
         dbf_sync(*t);
       }},
      {"the close",
       [&](engine::Table& t, HeaderFaults&) {
         small_change(*t);
         dbf_close(t);
       }},
  };
  const struct {
    const char* name;
    Fail fail;
  } fails[] = {{"its write fails", Fail::kWrite},
               {"it is written in part", Fail::kShortWrite},
               {"its sync fails", Fail::kSync},
               {"and the journal cannot be ended", Fail::kNothingEnds}};
  for (const Place& p : places) {
    for (const auto& f : fails) {
      for (bool power_cut : {false, true}) {
        SCOPED_TRACE(std::string(p.name) + ", " + f.name + (power_cut ? ", a power cut" : ", a stop"));
        fs::remove(table_);
        fs::remove(journal());
        make_table(table_, "own");
        std::vector<uint8_t> synced;
        testing::Caught caught;
        {
          FaultyFileSystem faulty;
          HeaderFaults files(faulty, f.fail);
          FilesInPlace in_place(engine_, files);
          engine::Table t = dbf_open(engine_, table_.c_str(), 0);
          dbf_use_journal(*t);
          for (int i = 0; i < 3; ++i) {
            small_change(*t);
            dbf_sync_table(*t);
          }
          ASSERT_TRUE(fs::exists(journal()));
          caught = catch_error(engine_, [&] { p.run(t, files); });
          ASSERT_TRUE(files.hit());
          synced = read_file(table_);
          if (power_cut) {
            faulty.lose_power();
          } else {
            faulty.stop();
          }
          catch_error(engine_, [&] { dbf_close(t); });
          faulty.heal();
        }
        if (f.fail == Fail::kNothingEnds) {
          EXPECT_NE(caught.code, 0) << "a journal that cannot be ended fails the change";
          continue;
        }
        EXPECT_EQ(caught.code, 0) << caught.message;
        std::string said;
        caught = catch_error(engine_, [&] { said = replay_journal(engine_, table_); });
        EXPECT_EQ(caught.code, 0) << caught.message;
        EXPECT_TRUE(read_file(table_) == synced) << "older bytes were written over the table: "
                                                 << said;
        EXPECT_FALSE(fs::exists(journal()));
        EXPECT_FALSE(fs::exists(journal() + ".bad"));
      }
    }
  }
}

}  // namespace
}  // namespace kly::engine
