// Tables exchanged with independent dBASE III code from Debian: python3-dbfread reads a table
// written here, Perl's XBase module reads it too and writes a table that is read here.
#include <cstdio>
#include <cstdlib>

#include "engine/dbf_table.h"
#include "engine/field_value.h"
#include "table_fixture.h"

namespace kly::engine {
namespace {

using testing::field;

// Runs a shell command and returns what it printed; a nonzero exit status is appended as "[exit
// N]" so a failing script cannot match an expected output.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  // If popen fails, an empty string comes back, which no expected output in this file equals.
  if (p == nullptr) return out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = pclose(p);
  if (status != 0) out += "[exit " + std::to_string(status) + "]";
  return out;
}

// True when the command exits with status 0; its output is discarded.
bool have(const std::string& probe) { return std::system((probe + " >/dev/null 2>&1").c_str()) == 0; }

const char* python() {
  // Uses /usr/bin/python3 when it can import dbfread, else whichever python3 the path finds.
  return have("/usr/bin/python3 -c 'import dbfread'") ? "/usr/bin/python3" : "python3";
}

#pragma pack(push, 1)
// The packed row image of the four-field table that write_ours makes: NAME, BORN, OK, SCORE.
struct Row {
  char name[11];
  int32_t born;
  int16_t ok;
  double score;
};
// The five-field table from Perl adds NOTENUM, five characters plus a NUL, after the same four
// fields.
struct RowWithNote {
  Row row;
  char notenum[6];
};
#pragma pack(pop)

class Interop : public testing::ScratchDir {
 protected:
  // Writes three records, the second marked deleted.
  std::string write_ours() {
    FieldDescriptor f[] = {field("NAME", 'C', 10), field("BORN", 'D', 8), field("OK", 'L', 1),
                           field("SCORE", 'N', 7, 2)};
    std::string p = path("ours.dbf");
    dbf_create(engine_, p.c_str(), 4, f);
    Table t = dbf_open(engine_, p.c_str(), 0);
    // Dates of 0 are written as blank text, which the readers below show as None or an empty
    // field.
    const Row rows[] = {{"Tal", 19361109, 1, 3.25}, {"Deleted", 0, 0, 1}, {"Petrosian", 0, 0, -12.5}};
    for (const Row& r : rows) {
      dbf_append(*t);
      dbf_put_row(t.get(), &r);
    }
    // Record numbers start at 1, so this is the "Deleted" record.
    dbf_goto(*t, 2, 0);
    dbf_set_deleted(*t, true);
    dbf_close(t);
    return p;
  }
};

TEST_F(Interop, DbfreadReadsOurTable) {
  if (!have(std::string(python()) + " -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread missing";
  std::string p = write_ours();
  std::string script =
      "import dbfread,sys\n"
      "t=dbfread.DBF(sys.argv[1])\n"
      "print(t.header.dbversion, len(t), t.header.numrecords, [f.name+f.type+str(f.length)+'.'+str(f.decimal_count) for f in t.fields])\n"
      "for r in t: print('%s|%s|%s|%s' % (r['NAME'], r['BORN'], r['OK'], r['SCORE']))\n"
      "for r in t.deleted: print('deleted', r['NAME'])\n";
  testing::write_file(path("read.py"), std::vector<uint8_t>(script.begin(), script.end()));
  std::string out = run(std::string(python()) + " " + path("read.py") + " " + p + " 2>&1");
  // dbfread leaves deleted records out of len(t) but counts them in numrecords, so 2 and 3; they
  // appear only under t.deleted.
  EXPECT_EQ(out,
            "3 2 3 ['NAMEC10.0', 'BORND8.0', 'OKL1.0', 'SCOREN7.2']\n"
            "Tal|1936-11-09|True|3.25\n"
            "Petrosian|None|False|-12.5\n"
            "deleted Deleted\n");
}

TEST_F(Interop, PerlXbaseReadsOurTable) {
  if (!have("perl -MXBase -e 1")) GTEST_SKIP() << "Perl XBase missing";
  std::string p = write_ours();
  std::string script =
      "use XBase; my $t = XBase->new($ARGV[0]) or die XBase->errstr;\n"
      "print $t->last_record + 1, ' ', join(',', $t->field_names), \"\\n\";\n"
      "for my $i (0 .. $t->last_record) { my @r = $t->get_record($i); print join('|', @r), \"\\n\"; }\n";
  testing::write_file(path("read.pl"), std::vector<uint8_t>(script.begin(), script.end()));
  std::string out = run("perl " + path("read.pl") + " " + p + " 2>&1");
  // XBase puts each record's deleted flag first, so the second record starts with 1.
  EXPECT_EQ(out,
            "3 NAME,BORN,OK,SCORE\n"
            "0|Tal|19361109|1|3.25\n"
            "1|Deleted||0|1\n"
            "0|Petrosian||0|-12.5\n");
}

TEST_F(Interop, PerlXbaseTableReadsHere) {
  if (!have("perl -MXBase -e 1")) GTEST_SKIP() << "Perl XBase missing";
  std::string p = path("theirs.dbf");
  std::string script =
      "use XBase;\n"
      "my $t = XBase->create(name => $ARGV[0], field_names => ['NAME','BORN','OK','SCORE','notenum'],"
      " field_types => ['C','D','L','N','C'], field_lengths => [10,8,1,7,5],"
      " field_decimals => [0,0,0,2,0]) or die XBase->errstr;\n"
      "$t->set_record(0, 'Tal', '19361109', 1, 3.25, '00001') or die;\n"
      "$t->set_record(1, 'Petrosian', '', 0, -12.5, '00002') or die;\n"
      "$t->delete_record(1); $t->close;\n";
  testing::write_file(path("write.pl"), std::vector<uint8_t>(script.begin(), script.end()));
  // Any output, including an "[exit N]" from run, means writing the table failed.
  ASSERT_EQ(run("perl " + path("write.pl") + " " + p + " 2>&1"), "");

  Table t = dbf_open(engine_, p.c_str(), 0);
  ASSERT_EQ(dbf_record_count(*t), 2u);
  ASSERT_EQ(dbf_field_count(*t), 5);
  // The field created as "notenum" is found by its upper-case name, since lookup ignores case.
  EXPECT_EQ(field_index(t.get(), "NOTENUM"), 4);
  struct Expected {
    std::string name;
    int32_t born;
    int16_t ok;
    double score;
    bool deleted;
  } expected[] = {{"Tal       ", 19361109, 1, 3.25, false}, {"Petrosian ", 0, 0, -12.5, true}};
  // Records are visited by number, 1 and 2; the deleted one is still read, and its flag is checked
  // with dbf_deleted.
  for (uint32_t n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    dbf_goto(*t, static_cast<int32_t>(n), 0);
    RowWithNote full;
    dbf_get_row(t.get(), &full);
    const Row& r = full.row;
    const Expected& e = expected[n - 1];
    EXPECT_EQ(std::string(r.name), e.name);
    EXPECT_EQ(+r.born, e.born);
    EXPECT_EQ(+r.ok, e.ok);
    EXPECT_DOUBLE_EQ(+r.score, e.score);
    EXPECT_EQ(dbf_deleted(*t), e.deleted);
    EXPECT_EQ(std::string(full.notenum), n == 1 ? "00001" : "00002");
  }
  // A record changed here is read back by the module that wrote the table.
  dbf_goto(*t, 1, 0);
  // The note keeps "00001", so only the four leading fields change.
  RowWithNote change = {{"Smyslov", 19210324, 1, 0.5}, "00001"};
  dbf_put_row(t.get(), &change);
  dbf_close(t);
  std::string read =
      "use XBase; my $t = XBase->new($ARGV[0]) or die; print join('|', $t->get_record(0)), \"\\n\";";
  testing::write_file(path("read.pl"), std::vector<uint8_t>(read.begin(), read.end()));
  // The record is read back through XBase, so the check covers the bytes dbf_put_row wrote.
  EXPECT_EQ(run("perl " + path("read.pl") + " " + p + " 2>&1"), "0|Smyslov|19210324|1|0.5|00001\n");
}

}  // namespace
}  // namespace kly::engine
