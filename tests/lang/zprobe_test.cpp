/*
 * Prints each sample line beside its style runs in brace form, once without and once with a
 * PreScan, and asserts nothing itself.
 */
#include <gtest/gtest.h>
#include "golden.h"
#include <cstdio>
namespace {
void Dump(int ilang, std::vector<std::string> lines, bool fPre) {
    DocPtr pdoc = PdocFromLines(lines);
    Lang* plang = PlangInSlot(ilang);
    BindDoc(pdoc.get(), plang);
    if (fPre) plang->PreScan(pdoc.get(), 0, 0, -1, 0, false);
    for (int ln = 0; ln < (int)lines.size(); ++ln) {
        // Pads to 30 columns without cutting: "x = 1  # note" gets 17 blanks before the bar.
        printf("%-30s|", lines[ln].c_str());
        for (auto& r : RunsOf(pdoc.get(), ln)) printf(" {\"%s\",%d}", r.text.c_str(), r.style);
        printf("\n");
    }
}
TEST(Probe, Py) {
    Dump(22, {"x = 1  # note", "#2 Heading", "#22 no", "s = 'it\\'s' + \"a\\\"b\"", "def f():", "    \"\"\"Doc", "    more", "    \"\"\"", "y = '''one", "two''' if True else None", "n = 0x1F"}, false);
}
TEST(Probe, Pl) {
    // Order matters: __END__ ends Perl code, so it stays last.
    Dump(9, {"$x =~ s{a}{b}g;", "m#x#;", "tr/a/b/;", "split  /,/, $s;", "$y = $x / 2;", "print $#a; #2x", "  # plain", "$x = 1; # right", "=head1 NAME", "text", "=cut", "my $s = \"open", "still\";", "qw(a", "b);", "__END__", "data"}, true);
}
}
