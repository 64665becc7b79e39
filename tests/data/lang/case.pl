#!/usr/bin/perl
use strict;
package Local::Thing;

our $VERSION = '1.0';
my %table = (a => 1, b => 2);

sub forward;

sub new {
    my ($class, %args) = @_;
    my $self = { name => $args{name} };
    foreach my $key (keys %args) {
        if (my $v = $args{$key}) {
            $self->{$key} = $v;
        }
    }
    return bless $self, $class;
}

sub with_proto($$) {
    my $text = shift;
    $text =~ s{a}{b}g;
    my @parts = split /,/, $text;
    return $#parts / 2;
}

=head1 NAME

sub in_pod { }

=cut

sub Local::Thing::qualified {
    while (my $line = <STDIN>) {
        print "x" if $line;
    }
}

sub after { 1 }

__END__
sub in_data { }
