/*
 * Keeps games in two of the engine's dBASE tables. The stream table's 254-character rows hold each
 * game's text end to end: its tags in order, its start position, its termination and its packed
 * moves. The games table's rows hold 152 bytes after the deletion flag: a hash key, the seven
 * roster fields, the ply count, and the offset and length of the game's text. keep() turns a game
 * into its text and key, uses find() to refuse duplicates, and queues it; commit() appends the
 * queued texts, syncs the stream, and only then appends and syncs the rows that point at them.
 * read() goes the other way, from row fields and stream text through parse_game; open() must run
 * before any of these, and stream_end_, set there, is where every append starts.
 */
#include "movedb/games_files.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "chess/fen.h"
#include "engine/dbf_sync.h"
#include "engine/error.h"
#include "engine/error_codes.h"
#include "engine/file_io.h"
#include "engine/ndx_index.h"
#include "engine/ndx_position.h"
#include "engine/table_journal.h"
#include "movedb/clean_close.h"
#include "movedb/database_files.h"
#include "movedb/game_moves.h"
#include "movedb/table_mend.h"

namespace kly::movedb {

namespace {

// Builds a character-type field descriptor; the name is copied for at most ten characters, and the
// rest of d.name stays zero from the value-initialisation.
constexpr engine::FieldDescriptor text_field(const char* name, uint8_t width) {
  engine::FieldDescriptor d{};
  for (int i = 0; i < 10 && name[i] != '\0'; ++i) d.name[i] = name[i];
  d.type = 'C';
  d.width = width;
  return d;
}

// These widths bound the numbers the fields can hold: PLIES up to 9999 (keep() caps it), DATAAT up
// to ten digits and DATALEN up to 99999, which is where kLongestText comes from.
constexpr int kHashWidth = 10;
constexpr int kPliesWidth = 4;
constexpr int kDataAtWidth = 10;
constexpr int kDataLengthWidth = 5;
constexpr size_t kLongestText = 99999;  // what DATALEN can say

// The order here must match the offsets below, which commit() and summary() address directly; the
// seven roster widths must equal kRosterWidths.
constexpr engine::FieldDescriptor kGamesFields[11] = {
    text_field("HASH", kHashWidth), text_field("EVENT", 30),  text_field("SITE", 20),
    text_field("DATE", 10),         text_field("ROUND", 6),   text_field("WHITE", 25),
    text_field("BLACK", 25),        text_field("RESULT", 7),  text_field("PLIES", kPliesWidth),
    text_field("DATAAT", kDataAtWidth), text_field("DATALEN", kDataLengthWidth),
};

constexpr engine::FieldDescriptor kStreamFields[1] = {text_field("DATA", kStreamRowWidth)};

// Offsets of the fields in a games record, counted after its deletion flag.
constexpr int kHashAt = 0;
// Worked out: HASH at 0, the roster from 10, PLIES at 10 + 123 = 133, DATAAT at 137, DATALEN at
// 147, and 152 bytes in all, as the static_assert checks.
constexpr int kRosterAt = kHashAt + kHashWidth;  // the seven roster fields follow one another
constexpr int kPliesAt = kRosterAt + 30 + 20 + 10 + 6 + 25 + 25 + 7;
constexpr int kDataAtAt = kPliesAt + kPliesWidth;
constexpr int kDataLengthAt = kDataAtAt + kDataAtWidth;
constexpr int kGamesRecordBytes = kDataLengthAt + kDataLengthWidth;

// Each item of a stream text before the moves opens with one of these marks. '*' plus a digit
// stands for a roster tag held in the row. '@' and '#' are followed by quoted text for a set-up
// start and for a termination. ':' comes before the packed moves.
constexpr char kRosterMark = '*';
constexpr char kStartMark = '@';
constexpr char kTerminationMark = '#';
constexpr char kMovesMark = ':';

// Trailing blanks are dropped because put_field pads with blanks; a value ending in a blank would
// come back shorter, which is why fits_field refuses such values.
std::string field_text(const uint8_t* record, int at, int width) {
  std::string s(reinterpret_cast<const char*>(record) + at, static_cast<size_t>(width));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Blank-fills the whole field, then copies at most width bytes, so longer text is cut off without
// notice; callers check with fits_field or cap their numbers first.
void put_field(uint8_t* record, int at, int width, const std::string& text) {
  std::memset(record + at, ' ', static_cast<size_t>(width));
  std::memcpy(record + at, text.data(), std::min(text.size(), static_cast<size_t>(width)));
}

// A field of digits; -1 when it holds anything else.
long long number_field(const uint8_t* record, int at, int width) {
  // Leading blanks are skipped, since number_text right-aligns. Reading stops at the first blank
  // after a digit, and an all-blank field gives -1, as does any other character. Example: "   42"
  // gives 42 and " 4x" gives -1. Widths are at most ten digits, so n cannot overflow.
  long long n = 0;
  bool any = false;
  for (int i = 0; i < width; ++i) {
    const char c = static_cast<char>(record[at + i]);
    if (c == ' ' && !any) continue;
    if (c == ' ') break;
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
    any = true;
  }
  return any ? n : -1;
}

std::string number_text(uint64_t n, int width) {
  // Right-aligns n in width characters with blanks, e.g. 42 at width 4 gives "  42"; a wider
  // number comes out longer and put_field cuts it to width.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*llu", width, static_cast<unsigned long long>(n));
  return buf;
}

// Text as the stream holds it between quotes: backslash and quote escaped, control characters
// (which no record may hold as they are: a zero byte marks a record never written) as \xHH.
void put_escaped(std::string& out, const std::string& text) {
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (ch == '\\' || ch == '"') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F) {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += ch;
    }
  }
}

// Reads escaped text up to its closing quote (at is past it afterwards); false when unclosed.
bool read_escaped(const std::string& text, size_t& at, std::string& out) {
  out.clear();
  // Starts just after an opening quote (for a tag name, at its first character) and stops at the
  // first unescaped quote; a backslash keeps the next character as it is, unless that character is
  // x, which takes two hex digits.
  while (at < text.size()) {
    const char c = text[at++];
    if (c == '"') return true;
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash or \x at the very end of the text leaves the text unclosed, hence false.
    if (at >= text.size()) return false;
    const char e = text[at++];
    if (e != 'x') {
      out += e;
      continue;
    }
    if (at + 2 > text.size()) return false;
    unsigned v = 0;
    if (std::sscanf(text.substr(at, 2).c_str(), "%2X", &v) != 1) return false;
    out += static_cast<char>(v);
    at += 2;
  }
  return false;
}

bool fits_field(const std::string& value, int width) {
  // A roster value is held in its row field only if it survives the trip through put_field and
  // field_text: no wider than the field, with no trailing blank and no control character;
  // otherwise game_stream_text writes it as an ordinary quoted tag.
  if (value.size() > static_cast<size_t>(width)) return false;
  if (!value.empty() && value.back() == ' ') return false;
  for (char ch : value)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) return false;
  return true;
}

uint64_t fnv1a(const std::string& text, uint64_t h = 0xcbf29ce484222325ULL) {
  // XORs in each byte, then multiplies; passing the previous h as the second argument chains
  // several texts into one hash, as hash_key does.
  for (char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

std::string hash_key(const std::string& text, const std::string roster[kRosterTags]) {
  // Hashes the stream text, then each roster value followed by a newline. Roster values live in
  // the row rather than in the text, so they still change the key, and the newline tells
  // neighbours apart: "ab","c" hashes differently from "a","bc".
  uint64_t h = fnv1a(text);
  for (int i = 0; i < kRosterTags; ++i) h = fnv1a(roster[i] + '\n', h);
  std::string key;
  // Takes the top 60 bits of h six at a time, highest first, and adds each group to '0', giving
  // ten characters from '0' to 'o' with no blank; the lowest four bits are unused.
  for (int i = 0; i < kHashWidth; ++i) key += static_cast<char>('0' + ((h >> (58 - 6 * i)) & 63));
  return key;
}

// Parses a game's stream text with its roster fields into game; false with the problem.
bool parse_game(const std::string& text, const std::string roster[kRosterTags], KeptGame& game,
                std::string& problem, std::vector<uint16_t>* places) {
  // Starts from an empty game, so tags, moves and the set-up flag from an earlier call do not
  // carry over.
  game = KeptGame{};
  bool termination_given = false;
  size_t at = 0;
  while (at < text.size() && text[at] != kMovesMark) {
    const char c = text[at];
    std::string value;
    if (c == kRosterMark) {
      // The digit after '*' must name one of the seven roster tags; the tag takes its value from
      // the row's field and its place from where the mark stands, so tag order is kept.
      if (at + 1 >= text.size() || text[at + 1] < '0' || text[at + 1] >= '0' + kRosterTags) {
        problem = "a roster mark names no roster tag";
        return false;
      }
      const int k = text[at + 1] - '0';
      game.tags.emplace_back(kRosterNames[k], roster[k]);
      at += 2;
    } else if (c == kStartMark || c == kTerminationMark) {
      if (at + 1 >= text.size() || text[at + 1] != '"') {
        problem = "a mark without its text";
        return false;
      }
      // Skips the mark and its opening quote.
      at += 2;
      if (!read_escaped(text, at, value)) {
        problem = "text without its closing quote";
        return false;
      }
      if (c == kTerminationMark) {
        game.termination = value;
        termination_given = true;
      } else {
        std::string fen_error;
        // Without an '@' item the game keeps whatever start KeptGame{} gives it, the same start
        // game_stream_text packed its moves from.
        if (!chess::parse_fen(value, game.start, fen_error)) {
          problem = "its start position: " + fen_error;
          return false;
        }
        game.set_up = true;
      }
    } else {
      std::string name;
      // An ordinary tag is written as name"value": the name is read up to the quote that opens the
      // value. A name the writer prefixed with a backslash (one beginning with a mark) comes back
      // without it.
      if (!read_escaped(text, at, name) || !read_escaped(text, at, value)) {
        problem = "a tag without its closing quote";
        return false;
      }
      // The name was read up to the quote that opens the value.
      game.tags.emplace_back(std::move(name), std::move(value));
    }
  }
  if (at >= text.size()) {
    problem = "no moves mark";
    return false;
  }
  // With no '#' item, the termination equals the Result tag, because game_stream_text leaves it
  // out only in that case; with neither present, it is empty.
  if (!termination_given) {
    const std::string* result = game.tag("Result");
    game.termination = result != nullptr ? *result : "";
  }
  // Places are read from the packed text alone, without a board; unpack_moves then checks every
  // move against its position's legal moves, so both must succeed.
  if (places != nullptr && !packed_places(text.substr(at + 1), *places)) {
    problem = "a move that is not a legal move of its position";
    return false;
  }
  if (!unpack_moves(game.start, text.substr(at + 1), game.moves)) {
    problem = "a move that is not a legal move of its position";
    return false;
  }
  return true;
}

// Builds a new table (and index) under temporary names and renames it into place, index first.
void make_table(engine::Engine& engine, const std::string& table, const std::string& index,
                const TableDef& def) {
  engine::FileSystem& fs = engine.files();
  const std::string final_table = fs.resolve(table);
  const std::string building_table = final_table + ".tmp";
  engine::dbf_create(engine, building_table.c_str(), def.field_count, def.fields);
  std::string final_index, building_index;
  if (!index.empty()) {
    final_index = fs.resolve(index);
    building_index = final_index + ".tmp";
    engine::ndx_create(engine, building_index.c_str(), def.key_expression, def.key_type,
                       def.key_length);
  }
  {
    engine::Table t = engine::dbf_open(engine, building_table.c_str(), 0);
    if (!index.empty()) engine::ndx_open(*t, building_index.c_str(), -1);
    engine::dbf_sync(*t);
    engine::dbf_close(t);
  }
  // The index is renamed before the table, and the folder is synced after each rename; open()
  // tests only the table's name, so a table found under its final name has its index renamed
  // beside it already.
  if (!index.empty()) {
    engine::file_rename(fs, building_index, final_index);
    engine::sync_folder_of(engine, final_index.c_str());
  }
  engine::file_rename(fs, building_table, final_table);
  engine::sync_folder_of(engine, final_table.c_str());
}

// Opens the stream table, which has no index, after the mends a stopped program may need.
void open_stream(engine::Engine& engine, const std::string& table, engine::Table& handle,
                 DbMessages& messages, TableHold& hold, const std::string& notebook) {
  engine::FileSystem& fs = engine.files();
  hold.take(fs, table, notebook);
  check_table(fs, table, kStreamTable, false);
  std::vector<std::string> notices = remove_leftovers(fs, table, table + ".ndx");
  // Every notice from the replay and the mends is collected and shown only after all of them have
  // run, and the table is opened and put on its journal only afterwards, so it opens on mended
  // files.
  if (std::string line = engine::replay_journal(engine, table); !line.empty())
    notices.push_back(std::move(line));
  for (std::string& line : mend_table(fs, table, kStreamTable)) notices.push_back(std::move(line));
  for (std::string& line : mend_flags(fs, table, kStreamTable)) notices.push_back(std::move(line));
  for (const std::string& line : notices) messages.show_notice(line.c_str());
  handle = engine::dbf_open(engine, table.c_str(), 0);
  engine::dbf_use_journal(*handle);
}

}  // namespace

// The order and widths must match the roster fields of kGamesFields; the digit after a roster mark
// in a stream text indexes both arrays.
const char* const kRosterNames[kRosterTags] = {"Event", "Site",  "Date",  "Round",
                                               "White", "Black", "Result"};
const int kRosterWidths[kRosterTags] = {30, 20, 10, 6, 25, 25, 7};

const TableDef kGamesTable = {".GMS", ".GMX", 0, "HASH", kHashWidth, 11, kGamesFields};
// The stream table has no index, hence its empty index extension and key.
const TableDef kStreamTable = {".GML", "", 0, "", 0, 1, kStreamFields};

static_assert(kGamesRecordBytes == 152);

GamesPaths games_paths(const DatabasePaths& notebook) {
  const std::string base = notebook_name(notebook);
  return {base + kGamesTable.table_extension, base + kGamesTable.index_extension,
          base + kStreamTable.table_extension};
}

std::string game_stream_text(const KeptGame& game, std::string roster[kRosterTags]) {
  bool used[kRosterTags] = {};
  for (int k = 0; k < kRosterTags; ++k) roster[k].clear();
  std::string out;
  const std::string* result = nullptr;
  // Each tag, in order, becomes either a two-character roster mark or a quoted name"value" pair.
  // It becomes a mark only if it is the first tag of that roster name whose value fits the field;
  // a second Event tag, or one too long for its field, stays in the text. result points at the
  // first Result tag, whether it became a mark or not.
  for (const auto& [name, value] : game.tags) {
    if (name == "Result" && result == nullptr) result = &value;
    int k = 0;
    while (k < kRosterTags && name != kRosterNames[k]) ++k;
    if (k < kRosterTags && !used[k] && fits_field(value, kRosterWidths[k])) {
      used[k] = true;
      roster[k] = value;
      out += kRosterMark;
      out += static_cast<char>('0' + k);
      continue;
    }
    // A name beginning with a mark character gets a backslash, so parse_game reads it as a name
    // and not as that mark.
    if (name.empty() || name[0] == kRosterMark || name[0] == kStartMark ||
        name[0] == kTerminationMark || name[0] == kMovesMark)
      out += '\\';
    put_escaped(out, name);
    out += '"';
    put_escaped(out, value);
    out += '"';
  }
  // Only a set-up game's start is written; parse_game gives every other game the start of
  // KeptGame{}.
  if (game.set_up) {
    out += kStartMark;
    out += '"';
    out += chess::fen_text(game.start, 1);
    out += '"';
  }
  // The termination is written only when it differs from the first Result tag or there is none,
  // matching parse_game's fallback; Result "1-0" with termination "1-0" adds nothing.
  if (result == nullptr || *result != game.termination) {
    out += kTerminationMark;
    out += '"';
    put_escaped(out, game.termination);
    out += '"';
  }
  out += kMovesMark;
  out += pack_moves(game.start, game.moves);
  return out;
}

std::string game_hash_key(const KeptGame& game) {
  std::string roster[kRosterTags];
  const std::string text = game_stream_text(game, roster);
  return hash_key(text, roster);
}

GamesFiles::~GamesFiles() {
  // close() raises its failures; running it inside an ErrorFrame keeps them inside the destructor.
  engine::ErrorFrame frame(engine_, 0);
  frame.run([&] { close(); });
}

bool GamesFiles::exist(engine::Engine& engine, const DatabasePaths& notebook) {
  return engine::file_exists(engine.files(), games_paths(notebook).games);
}

void GamesFiles::open(const DatabasePaths& notebook, bool create) {
  paths_ = games_paths(notebook);
  engine::FileSystem& fs = engine_.files();
  const std::string name = notebook_name(notebook);
  if (create) {
    // The stream first: a games table exists only beside its stream.
    if (!engine::file_exists(fs, paths_.stream)) make_table(engine_, paths_.stream, "", kStreamTable);
    if (!engine::file_exists(fs, paths_.games))
      make_table(engine_, paths_.games, paths_.games_index, kGamesTable);
  }
  open_stream(engine_, paths_.stream, stream_, messages_, stream_hold_, name);
  open_table(engine_, paths_.games, paths_.games_index, kGamesTable, games_, messages_, games_hold_,
             name);
  stream_end_ = 0;
  const uint32_t rows = engine::dbf_record_count(*stream_);
  // The next text goes right after the last row's last non-blank character. A stored text ends in
  // the moves mark or a packed move, never a blank, so trailing blanks are padding. Example: three
  // rows with 100 characters used in the last give 2 * 254 + 100 = 608. Text whose rows never
  // reached the disk is counted too, so it is never overwritten.
  if (rows > 0) {
    engine::dbf_goto(*stream_, static_cast<int32_t>(rows), 0);
    const uint8_t* r = engine::dbf_read_record(*stream_);
    size_t used = kStreamRowWidth;
    while (used > 0 && r[used - 1] == ' ') --used;
    stream_end_ = static_cast<uint64_t>(rows - 1) * kStreamRowWidth + used;
  }
}

void GamesFiles::close() {
  pending_.clear();  // never committed: their moves may not be on the disk either
  uint16_t first = 0;
  std::string message;
  // Runs one action in its own ErrorFrame and keeps going after a failure, keeping the first
  // failure's code (1 when the code is 0) and its message to raise at the end. So a failing sync
  // still lets both closes run and both holds be released.
  auto step = [&](auto&& work) {
    engine::ErrorFrame frame(engine_, 0);
    if (frame.run(work) == 0) return true;
    if (first == 0) {
      first = frame.code() == 0 ? 1 : frame.code();
      if (frame.message() != nullptr) message = frame.message();
    }
    return false;
  };
  // The stream before the games table, as at every commit.
  if (stream_) {
    // Moving the handle out first leaves stream_ empty, so a later close(), such as the
    // destructor's, skips it even when this one fails.
    engine::Table t = std::move(stream_);
    step([&] { engine::dbf_sync(*t); });
    step([&] { engine::dbf_close(t); });
  }
  if (games_) {
    engine::Table t = std::move(games_);
    const bool synced = step([&] { engine::dbf_sync(*t); });
    const bool closed = step([&] { engine::dbf_close(t); });
    // The clean-close mark is written only after the games table both synced and closed; a failure
    // to write the mark stays in its own frame and is not raised.
    if (synced && closed) {
      engine::ErrorFrame marking(engine_, 0);
      marking.run([&] { clean_mark_write(engine_, paths_.games, paths_.games_index); });
    }
  }
  games_hold_.release();
  stream_hold_.release();
  if (first != 0) engine::raise(first, message.empty() ? nullptr : message.c_str());
}

// Counts rows only: queued games are not included, which is why their ids run on from count().
uint32_t GamesFiles::count() const { return games_ ? engine::dbf_record_count(*games_) : 0; }

std::string GamesFiles::read_stream(uint64_t at, size_t length) {
  std::string out;
  out.reserve(length);
  // Copies row by row from offset at. Offsets count from zero and records from one, hence row + 1.
  // Example: at 600 with length 20 reads all 20 from record 3 at column 92; at 250 with length 10
  // takes 4 from record 1 and 6 from record 2. The caller must keep at + length within the rows
  // held, as stream_text does.
  while (out.size() < length) {
    const uint64_t row = at / kStreamRowWidth;
    const size_t col = static_cast<size_t>(at % kStreamRowWidth);
    engine::dbf_goto(*stream_, static_cast<int32_t>(row + 1), 0);
    const uint8_t* r = engine::dbf_read_record(*stream_);
    const size_t n = std::min(length - out.size(), static_cast<size_t>(kStreamRowWidth) - col);
    out.append(reinterpret_cast<const char*>(r) + col, n);
    at += n;
  }
  return out;
}

void GamesFiles::append_stream(const std::string& text) {
  size_t done = 0;
  // Fills the partly used last row in place before appending new ones. Example: with stream_end_
  // at 608, a 200-character text puts 154 characters into record 3 from column 100 and the
  // remaining 46 into a new record 4.
  while (done < text.size()) {
    const uint64_t row = stream_end_ / kStreamRowWidth;
    const size_t col = static_cast<size_t>(stream_end_ % kStreamRowWidth);
    if (row + 1 > engine::dbf_record_count(*stream_)) {
      engine::dbf_append(*stream_);
    } else {
      engine::dbf_goto(*stream_, static_cast<int32_t>(row + 1), 0);
    }
    uint8_t* r = engine::dbf_write_record(*stream_);
    const size_t n = std::min(text.size() - done, static_cast<size_t>(kStreamRowWidth) - col);
    std::memcpy(r + col, text.data() + done, n);
    done += n;
    stream_end_ += n;
  }
}

bool GamesFiles::stream_text(uint32_t id, std::string& text) {
  engine::dbf_goto(*games_, static_cast<int32_t>(id), 0);
  const uint8_t* r = engine::dbf_read_record(*games_);
  const long long at = number_field(r, kDataAtAt, kDataAtWidth);
  const long long length = number_field(r, kDataLengthAt, kDataLengthWidth);
  const uint64_t held = static_cast<uint64_t>(engine::dbf_record_count(*stream_)) * kStreamRowWidth;
  // A field holding anything but digits reads as -1 and is refused, as are an empty text and a
  // text running past the stream's rows.
  if (at < 0 || length < 1 || static_cast<uint64_t>(at + length) > held) return false;
  text = read_stream(static_cast<uint64_t>(at), static_cast<size_t>(length));
  return true;
}

GameSummary GamesFiles::summary(uint32_t id) {
  GameSummary s;
  s.id = id;
  // Leaves games_ on record id, which find() has to undo.
  engine::dbf_goto(*games_, static_cast<int32_t>(id), 0);
  const uint8_t* r = engine::dbf_read_record(*games_);
  int at = kRosterAt;
  for (int k = 0; k < kRosterTags; ++k) {
    s.roster[k] = field_text(r, at, kRosterWidths[k]);
    at += kRosterWidths[k];
  }
  // A PLIES field that is not a number gives -1 here.
  s.plies = static_cast<int>(number_field(r, kPliesAt, kPliesWidth));
  return s;
}

bool GamesFiles::read(uint32_t id, KeptGame& game, std::string& problem,
                      std::vector<uint16_t>* places) {
  // Ids are record numbers from 1 to count(); a queued game cannot be read until it is committed.
  if (id < 1 || id > count()) {
    problem = "no game " + std::to_string(id);
    return false;
  }
  const GameSummary s = summary(id);
  std::string text;
  if (!stream_text(id, text)) {
    problem = "game " + std::to_string(id) + ": its text lies outside " + paths_.stream;
    return false;
  }
  if (!parse_game(text, s.roster, game, problem, places)) {
    problem = "game " + std::to_string(id) + ": " + problem;
    return false;
  }
  return true;
}

uint32_t GamesFiles::find(const KeptGame& game) {
  std::string roster[kRosterTags];
  const std::string text = game_stream_text(game, roster);
  const std::string key = hash_key(text, roster);
  // Queued games are compared first; their ids are the ones keep() returned: count() plus their
  // place in the queue plus one.
  for (size_t i = 0; i < pending_.size(); ++i) {
    const Pending& q = pending_[i];
    bool same = q.key == key && q.text == text;
    for (int k = 0; same && k < kRosterTags; ++k) same = q.roster[k] == roster[k];
    if (same) return count() + static_cast<uint32_t>(i) + 1;
  }
  engine::DbfTable& t = *games_;
  engine::dbf_go(t, 1, 0);
  // A zero from dbf_seek ends the search with no game.
  if (engine::dbf_seek(t, key.c_str()) == 0) return 0;
  // Rows sharing the key are walked in index order; a row with an equal key but a different text
  // or roster is told apart by comparing the full stream text and all seven fields.
  while (engine::dbf_status(t) == engine::kOnRecord) {
    const uint8_t* r = engine::dbf_read_record(t);
    if (field_text(r, kHashAt, kHashWidth) != key) break;
    const uint32_t id = t.current;
    const GameSummary s = summary(id);
    std::string held;
    bool same = stream_text(id, held) && held == text;
    for (int k = 0; same && k < kRosterTags; ++k) same = s.roster[k] == roster[k];
    if (same) return id;
    // summary() moved by record number: back to this entry in key order, then on.
    engine::dbf_go(t, 1, 0);
    engine::dbf_seek(t, key.c_str());
    while (engine::dbf_status(t) == engine::kOnRecord && t.current != id) engine::dbf_go(t, 1, 1);
    engine::dbf_go(t, 1, 1);
  }
  return 0;
}

uint32_t GamesFiles::keep(const KeptGame& game) {
  Pending p;
  p.text = game_stream_text(game, p.roster);
  // DATALEN has five digits, so a longer text could not be located again.
  if (p.text.size() > kLongestText) return kTooLong;
  p.key = hash_key(p.text, p.roster);
  // find() rebuilds the same text and key; a nonzero answer means an equal game is kept or queued.
  if (find(game) != 0) return 0;
  // PLIES has four digits; the full move list is still recovered from the text.
  p.plies = std::min<size_t>(game.moves.size(), 9999);
  pending_.push_back(std::move(p));
  // This equals the record number commit() will give the row, since rows are appended in queue
  // order after the count()-th.
  return count() + static_cast<uint32_t>(pending_.size());
}

void GamesFiles::commit() {
  if (pending_.empty()) return;
  // The stream text first, synced; only then the rows that point at it. (The engine may write a
  // changed record whenever its cache needs the place, and opening takes in whole records past
  // the count: a row must never reach the file before its text, or before its moves, which the
  // caller committed before this.)
  std::vector<uint64_t> at;
  at.reserve(pending_.size());
  for (const Pending& p : pending_) {
    // Each offset is taken before its text is appended, so DATAAT points at the text's first
    // character.
    at.push_back(stream_end_);
    append_stream(p.text);
  }
  engine::dbf_sync_table(*stream_);
  for (size_t i = 0; i < pending_.size(); ++i) {
    const Pending& p = pending_[i];
    engine::dbf_append(*games_);
    uint8_t* r = engine::dbf_write_record(*games_);
    put_field(r, kHashAt, kHashWidth, p.key);
    int field = kRosterAt;
    for (int k = 0; k < kRosterTags; ++k) {
      put_field(r, field, kRosterWidths[k], p.roster[k]);
      field += kRosterWidths[k];
    }
    put_field(r, kPliesAt, kPliesWidth, number_text(p.plies, kPliesWidth));
    put_field(r, kDataAtAt, kDataAtWidth, number_text(at[i], kDataAtWidth));
    put_field(r, kDataLengthAt, kDataLengthWidth, number_text(p.text.size(), kDataLengthWidth));
  }
  pending_.clear();
  // The bump lets GamesPositions::current see that its index is out of date.
  ++generation_;
  engine::dbf_sync_table(*games_);
}

}  // namespace kly::movedb
