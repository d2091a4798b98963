// Creating tables and memo files. A working copy of the caller's descriptors is validated and
// completed (names upper case, fixed widths for D, L and M, reserved bytes zero) before anything
// is written.
#include <cctype>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "engine/dbf_table.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/error_codes.h"
#include "engine/file_io.h"
#include "engine/table_format.h"

namespace kly::engine {

namespace {

// Builds text for error messages. The 12-byte buffer ends the 11 name bytes, and unprintable bytes
// become '?', giving for example "PRICE N 8 2".
std::string descriptor_text(const FieldDescriptor& d) {
  char name[12] = {};
  std::memcpy(name, d.name, 11);
  for (char& c : name) {
    if (c != 0 && (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)) c = '?';
  }
  char type = std::isprint(static_cast<unsigned char>(d.type)) ? d.type : '?';
  return std::string(name) + " " + type + " " + std::to_string(d.width) + " " +
         std::to_string(d.decimals);
}

// Upper-cases and checks the name: 1 to 10 characters, a letter first, then letters, digits, "_".
void check_name(FieldDescriptor& d) {
  size_t len = strnlen(d.name, sizeof d.name);
  bool ok = len >= 1 && len <= 10;
  // The name is upper-cased in place while it is checked, and the loop stops at the first bad
  // character. So "a_1" becomes "A_1", while "1AB" fails at its first byte.
  for (size_t i = 0; ok && i < len; ++i) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(d.name[i])));
    d.name[i] = c;
    bool letter = c >= 'A' && c <= 'Z';
    ok = letter || (i > 0 && ((c >= '0' && c <= '9') || c == '_'));
  }
  if (!ok) raise(kErrFieldName, descriptor_text(d).c_str());
  // Zero padding after the name makes both the duplicate comparison and the written header
  // independent of the caller's trailing bytes.
  std::memset(d.name + len, 0, sizeof d.name - len);
}

// Checks or forces width and decimals; returns true for a memo field.
bool check_type(FieldDescriptor& d) {
  d.type = static_cast<char>(std::toupper(static_cast<unsigned char>(d.type)));
  switch (d.type) {
    case 'C':
      if (d.width < 1 || d.width > 254) raise(kErrFieldWidth, descriptor_text(d).c_str());
      d.decimals = 0;
      return false;
    case 'N':
      if (d.width < 1 || d.width > 19) raise(kErrFieldWidth, descriptor_text(d).c_str());
      // Decimals need one byte for the point and at least one digit. Width 5 allows 3 decimals
      // (3+1 < 5) but not 4.
      if (d.decimals != 0 && d.decimals + 1 >= d.width) {
        raise(kErrFieldDecimals, descriptor_text(d).c_str());
      }
      return false;
    case 'D':
      d.width = 8;
      d.decimals = 0;
      return false;
    case 'L':
      d.width = 1;
      d.decimals = 0;
      return false;
    case 'M':
      d.width = 10;
      d.decimals = 0;
      return true;
    default:
      raise(kErrFieldTypeLetter, descriptor_text(d).c_str());
  }
}

}  // namespace

void today(FileSystem& fs, uint8_t date[3]) {
  std::time_t now = fs.now();
  std::tm local = {};
  localtime_r(&now, &local);
  // tm_year counts years since 1900 and tm_mon starts at 0. The time comes from the FileSystem's
  // now(), not straight from the system.
  date[0] = static_cast<uint8_t>(local.tm_year);
  date[1] = static_cast<uint8_t>(local.tm_mon + 1);
  date[2] = static_cast<uint8_t>(local.tm_mday);
}

void dbf_create(Engine& engine, const char* path, int field_count, const FieldDescriptor* fields) {
  if (field_count < 1 || field_count > kMaxFields) raise(kErrBadHeader, path);
  // The caller's descriptors are never changed, because validation fills in a copy.
  std::vector<FieldDescriptor> work(fields, fields + field_count);
  bool memo = false;
  unsigned record_length = 1;
  for (int i = 0; i < field_count; ++i) {
    FieldDescriptor& d = work[i];
    check_name(d);
    for (int j = 0; j < i; ++j) {
      // Names are compared after check_name, so "name" and "NAME" clash.
      if (std::strncmp(work[j].name, d.name, sizeof d.name) == 0) {
        raise(kErrDuplicateField, descriptor_text(d).c_str());
      }
    }
    // check_type is placed first so that it runs for every field, even after memo is already true.
    memo = check_type(d) || memo;
    std::memset(d.reserved1, 0, sizeof d.reserved1);
    std::memset(d.reserved2, 0, sizeof d.reserved2);
    // The record length starts at 1 for the deletion flag, so fields C 10 and N 5 give 16.
    record_length += d.width;
  }
  const unsigned header_length = kHeaderPrefix + kDescriptorSize * field_count + 1;
  std::vector<uint8_t> image(header_length, 0);
  image[0] = memo ? kVersionMemo : kVersionPlain;
  today(engine.files(), &image[1]);
  put_le16(&image[8], static_cast<uint16_t>(header_length));
  put_le16(&image[10], static_cast<uint16_t>(record_length));
  std::memcpy(&image[kHeaderPrefix], work.data(), kDescriptorSize * work.size());
  image[header_length - 1] = kHeaderEnd;

  write_new_file(engine.files(), path, image.data(), image.size());
  // The memo file is created only after the table file has been written.
  if (memo) dbt_create(engine, path);
}

std::string memo_path(const std::string& table_path) {
  const char* name = table_path.c_str();
  size_t dot = static_cast<size_t>(file_extension(name) - name);
  // Keeps everything before the point that file_extension returns and appends ".DBT".
  return table_path.substr(0, dot) + ".DBT";
}

void dbt_create(Engine& engine, const char* table_path) {
  std::string path = memo_path(table_path);
  uint8_t block[kMemoBlockSize] = {};
  // The memo file starts as one zero block whose first four bytes hold 1 in little-endian order.
  put_le32(block, 1);
  write_new_file(engine.files(), path, block, sizeof block);
}

}  // namespace kly::engine
