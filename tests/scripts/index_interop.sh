#!/usr/bin/env bash
# Independent reading of the indexes this engine writes. Perl's XBase module (Debian package
# libdbd-xbase-perl), which reads index files but never writes them, makes a table of 3000 rows;
# ndxbuild writes a 69-character index and a numeric index over it through the engine, each both
# ways: built whole (pages full) and with the keys inserted one at a time (-i, pages split as they
# fill); then the Perl module walks all four in key order and seeks in the character ones. The
# walks must agree with the table sorted by key (equal keys in record order), with ndxdump's walk,
# and with the tree checker; every seek must land on the first key not smaller than the text.
# Usage: index_interop.sh BUILD-DIR SOURCE-DIR
set -euo pipefail
build=$(cd "$1" && pwd)
ndxbuild=$build/tools/ndxbuild
ndxdump=$build/tools/ndxdump

if ! perl -MXBase -e 1 2>/dev/null; then
  echo "skipped: Perl XBase module missing (scripts/install-deps.sh installs libdbd-xbase-perl)"
  exit 77
fi
for tool in "$ndxbuild" "$ndxdump"; do
  [ -x "$tool" ] || { echo "index_interop: $tool not built" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The table: keys with long shared prefixes, repeats among them, and a number field.
perl -MXBase -e '
  srand(42);
  my $t = XBase->create(name => "moves.dbf", field_names => ["K", "N", "P"],
                        field_types => ["C", "N", "C"], field_lengths => [69, 10, 6],
                        field_decimals => [0, 2, undef]) or die XBase->errstr;
  my @prefix = map { join "", map { substr("pnbrqkPNBRQK ", int(rand(13)), 1) } 1 .. 60 } 1 .. 5;
  my @keys;
  for my $i (0 .. 2999) {
    my $k;
    if (@keys && rand() < 0.1) { $k = $keys[int(rand(@keys))]; }
    else { $k = $prefix[int(rand(@prefix))] . join("", map { ("a", "b")[int(rand(2))] } 1 .. 9); }
    push @keys, $k;
    my $n = int(rand(20001) - 10000) / 4;
    $t->set_record($i, $k, $n, "p$i") or die $t->errstr;
  }
  $t->close;
'

"$ndxbuild" moves.dbf moves.ndx K 69 >/dev/null
"$ndxbuild" moves.dbf number.ndx N 8 N >/dev/null
"$ndxbuild" -i moves.dbf moves_ins.ndx K 69 >/dev/null
"$ndxbuild" -i moves.dbf number_ins.ndx N 8 N >/dev/null
indexes="moves.ndx number.ndx moves_ins.ndx number_ins.ndx"
for ndx in $indexes; do
  "$ndxdump" "$ndx" > "$ndx.dump" || { cat "$ndx.dump"; echo "index_interop: $ndx unsound" >&2; exit 1; }
  grep -q "check: sound, 3000 entries" "$ndx.dump"
done
levels=$(sed -n 's/.*entries, \([0-9]*\) levels.*/\1/p' moves_ins.ndx.dump)
[ "$levels" -ge 4 ] || { echo "index_interop: expected four or more levels, got $levels" >&2; exit 1; }
# Built whole: 500 full leaves of 6 keys, then 72, 11, 2 and 1 pages above (7 children a page);
# the numeric one 97 leaves of 31 keys (the last holds 24), 4 pages above, the root.
grep -q "3000 entries, 5 levels, 586 pages in the tree (500 leaves)" moves.ndx.dump ||
  { grep check: moves.ndx.dump; echo "index_interop: moves.ndx not built full" >&2; exit 1; }
grep -q "3000 entries, 3 levels, 102 pages in the tree (97 leaves)" number.ndx.dump ||
  { grep check: number.ndx.dump; echo "index_interop: number.ndx not built full" >&2; exit 1; }

# Walks by the Perl module, by ndxdump, and the table sorted by key.
perl -MXBase -e '
  my $t = XBase->new("moves.dbf") or die XBase->errstr;
  for my $case (["moves.ndx", "K"], ["number.ndx", "N"], ["moves_ins.ndx", "K"],
                ["number_ins.ndx", "N"]) {
    my ($ndx, $field) = @$case;
    my $c = $t->prepare_select_with_index($ndx, $field) or die $t->errstr;
    open my $out, ">", "$ndx.perl" or die;
    while (my ($v) = $c->fetch) { printf $out "%s\t%d\n", $v, $c->last_fetched + 1; }
    close $out;
  }
  my @rows = map { [ ($t->get_record($_, "K", "N"))[1, 2], $_ + 1 ] } 0 .. $t->last_record;
  open my $k, ">", "moves.ndx.table" or die;
  printf $k "%s\t%d\n", $_->[0], $_->[2]
    for sort { $a->[0] cmp $b->[0] || $a->[2] <=> $b->[2] } @rows;
  open my $n, ">", "number.ndx.table" or die;
  printf $n "%s\t%d\n", $_->[1], $_->[2]
    for sort { $a->[1] <=> $b->[1] || $a->[2] <=> $b->[2] } @rows;
'
for ndx in $indexes; do
  [ "$(wc -l < "$ndx.perl")" -eq 3000 ] || { echo "index_interop: $ndx: Perl walk incomplete" >&2; exit 1; }
  table=${ndx/_ins/}.table
  # Record numbers (the module and the table may print the numbers themselves differently).
  if ! diff <(cut -f2 "$ndx.perl") <(cut -f2 "$table") >/dev/null; then
    echo "index_interop: $ndx: Perl walk differs from the table in key order" >&2; exit 1
  fi
  if ! diff <(awk '{print $NF}' "$ndx.perl") <("$ndxdump" -k "$ndx" | awk '{print $NF}') >/dev/null; then
    echo "index_interop: $ndx: Perl walk differs from ndxdump" >&2; exit 1
  fi
done
diff <(cut -f1 moves.ndx.perl) <(cut -f1 moves.ndx.table) >/dev/null
diff <(cut -f1 moves_ins.ndx.perl) <(cut -f1 moves.ndx.table) >/dev/null

# Seeks: 65-character prefixes of stored keys and texts that match nothing.
perl -MXBase -e '
  srand(7);
  my $t = XBase->new("moves.dbf") or die XBase->errstr;
  my @sorted;
  open my $in, "<", "moves.ndx.table" or die;
  while (<$in>) { chomp; my ($k, $r) = split /\t/; push @sorted, [$k, $r]; }
  my $bad = 0;
  for my $ndx ("moves.ndx", "moves_ins.ndx") {
  for my $i (1 .. 300) {
    my $text = substr($sorted[int(rand(@sorted))][0], 0, 65);
    $text .= "z" if $i % 5 == 0;   # after every key of that prefix
    $text = "~" if $i == 300;      # after every key
    my ($want) = grep { $_->[0] ge $text } @sorted;
    my $c = $t->prepare_select_with_index($ndx, "K") or die $t->errstr;
    $c->find_eq($text);
    my @got = $c->fetch;
    if (!defined $want) {
      if (@got) { print "seek past every key found ", $c->last_fetched + 1, "\n"; $bad++; }
      next;
    }
    my $rec = @got ? $c->last_fetched + 1 : 0;
    if ($rec != $want->[1]) { print "$ndx: seek \"$text\": record $rec, expected $want->[1]\n"; $bad++; }
  }
  }
  die "index_interop: $bad seeks wrong\n" if $bad;
'
echo "index_interop: Perl XBase walks and seeks agree (3000 rows, $levels levels)"
