#!/usr/bin/env bash
# The files of a small database, written through the move database routines, read by an outside
# dBASE reader (Perl XBase): every row of both tables as expected, and both indexes walked in key
# order with each entry naming the row its key came from.
# Usage: movedb_xbase.sh <build-dir> <source-dir>
set -euo pipefail
build=$1
if ! perl -MXBase -MXBase::Index -e 1 2>/dev/null; then
  echo "skipped: Perl XBase is not installed"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
KLY_SAMPLE_DIR=$work "$build/tests/test_movedb" --gtest_filter='*SampleDatabaseRowsAndKeyOrder' >"$work/run.log" || {
  cat "$work/run.log"
  exit 1
}
cd "$work"
perl - <<'PERL'
use strict;
use warnings;
use XBase;
use XBase::Index;

my $failures = 0;
sub fail { print "FAIL: @_\n"; $failures++; }

my %want;
open(my $fh, '<', 'expected.txt') or die "expected.txt: $!";
while (my $line = <$fh>) {
  chomp $line;
  my ($table, $row) = split(/\|/, $line, 2);
  push @{$want{$table}}, $row;
}

# Table file, index file (read as a dBASE index whatever its extension), key field count.
for my $set (['moves', 'GAMES.DBF', 'GAMES.NDX', 4, 69], ['notes', 'GAMES.TXT', 'GAMES.NTX', 2, 6]) {
  my ($name, $dbf, $ndx, $key_fields, $key_length) = @$set;
  my $table = XBase->new(name => $dbf, ignorememo => 1) or die "$dbf: " . XBase->errstr;
  my @rows;
  for my $n (0 .. $table->last_record) {
    my ($deleted, @fields) = $table->get_record($n);
    fail("$name row $n marked deleted") if $deleted;
    # The reader trims trailing blanks of character fields: pad them back to their widths.
    my @lengths = map { $table->field_length($_) } $table->field_names;
    my @padded = map { sprintf("%-*s", $lengths[$_], defined $fields[$_] ? $fields[$_] : '') } 0 .. $#fields;
    push @rows, join('|', @padded);
  }
  my @expected = @{$want{$name}};
  fail("$name: " . scalar(@rows) . " rows, expected " . scalar(@expected)) if @rows != @expected;
  for my $i (0 .. $#expected) {
    fail("$name row " . ($i + 1) . ": got '$rows[$i]' expected '$expected[$i]'")
      if !defined $rows[$i] or $rows[$i] ne $expected[$i];
  }

  my $index = XBase::ndx->new($ndx) or die "$ndx: " . XBase::Index->errstr;
  $index->prepare_select;
  my ($previous, %seen) = (undef);
  while (my ($key, $recno) = $index->fetch) {
    $key = sprintf("%-*s", $key_length, $key);
    fail("$ndx: record $recno out of range") if $recno < 1 or $recno > @rows;
    fail("$ndx: record $recno twice") if $seen{$recno}++;
    my @fields = split(/\|/, $rows[$recno - 1] // '', -1);
    my $record_key = join('', @fields[0 .. $key_fields - 1]);
    fail("$ndx: key '$key' of record $recno is not its row's key '$record_key'") if $key ne $record_key;
    fail("$ndx: '$key' after '$previous'") if defined $previous and ($key cmp $previous) < 0;
    $previous = $key;
  }
  fail("$ndx: " . scalar(keys %seen) . " entries for " . scalar(@rows) . " rows") if keys %seen != @rows;
  print "$name: " . scalar(@rows) . " rows and index entries in key order\n";
}
exit($failures ? 1 : 0);
PERL
