#!/usr/bin/perl
# Taps a Qt program's focused window: a touch that goes down at (X, Y) and is
# lifted again, X and Y as fractions of the window's width and height, sent as
# TUIO 1.1 cursor messages (OSC bundles over UDP) to Qt's tuiotouch input
# plugin. The offscreen platform takes no other input, so this is how
# scripts/check-deb.sh presses a button of the installed program: started
# with QT_QPA_GENERIC_PLUGINS=tuiotouch:udp=PORT, the program turns the touch
# into a mouse click.
# Usage: scripts/tuio-tap.pl PORT X Y
use strict;
use warnings;
use IO::Socket::INET;
use Time::HiRes qw(sleep);

@ARGV == 3 or die "usage: $0 PORT X Y\n";
my ($port, $x, $y) = @ARGV;
my $socket = IO::Socket::INET->new(PeerAddr => '127.0.0.1', PeerPort => $port, Proto => 'udp')
  or die "$0: UDP to port $port: $!\n";

# An OSC string: its bytes, a NUL, and NULs up to a multiple of four bytes.
sub osc_string {
  my $text = shift() . "\0";
  $text .= "\0" while length($text) % 4;
  return $text;
}

# A /tuio/2Dcur message: the type tags (s, i, f) and the arguments.
sub cursor_message {
  my ($types, @arguments) = @_;
  my $message = osc_string('/tuio/2Dcur') . osc_string(",$types");
  for my $type (split //, $types) {
    my $argument = shift @arguments;
    $message .= $type eq 's' ? osc_string($argument)
      : $type eq 'i' ? pack('N', $argument)
      : pack('N', unpack('L', pack('f', $argument)));    # big-endian float
  }
  return $message;
}

# A bundle with the time tag "now" (1), each element preceded by its size.
sub bundle {
  my $bundle = osc_string('#bundle') . pack('NN', 0, 1);
  $bundle .= pack('N', length) . $_ for @_;
  return $bundle;
}

# Qt drops a frame numbered below the last one it took, so the frames count
# up from the time of day, and each tap's frames come after the last tap's.
my $frame = int(Time::HiRes::time() * 100) % 1_000_000_000;
my $cursor = 1;
$socket->send(bundle(cursor_message('si', 'alive', $cursor),
  cursor_message('sifffff', 'set', $cursor, $x, $y, 0, 0, 0),
  cursor_message('si', 'fseq', $frame)))
  or die "$0: send: $!\n";
sleep 0.15;
$socket->send(bundle(cursor_message('s', 'alive'), cursor_message('si', 'fseq', $frame + 1)))
  or die "$0: send: $!\n";
