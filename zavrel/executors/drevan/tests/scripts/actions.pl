# actions.pl — Perl actions of the executor's tests. Each routine takes the context object and
# answers a result word.
use strict;
use warnings;
use utf8;

# The word in the argument "answer" (undef when there is none).
sub answer { my ($c) = @_; return $c->GetArgument('answer') }

sub noop { return 'success' }

# What a small action does with its context: one argument, one property, one log line, progress
# and the cancel check.
sub typical {
    my ($c) = @_;
    my $folder = $c->GetArgument('folder') // 'C:\\Program Files\\Reports\\';
    $c->SetProperty('TargetFolder', $folder . 'data');
    $c->LogMessage('info', "preparing $folder");
    $c->PercentComplete(50);
    return $c->IsCanceled() ? 'rollback' : 'success';
}

# Every context operation: the argument "text" comes back as property "echo" and in a log line.
sub roundTrip {
    my ($c) = @_;
    my $text = $c->GetArgument('text');
    $c->SetProperty('echo', $text);
    $c->SetProperty('missing', defined $c->GetArgument('no.such.argument') ? 'defined' : 'undef');
    $c->SetProperty('fromPerl', "äöü \x{1F600}");
    $c->LogMessage('info', "echo: $text");
    $c->PercentComplete(42);
    return $c->IsCanceled() ? 'rollback' : 'success';
}

# Logs the argument "text" at the severity word in the argument "severity".
sub log { my ($c) = @_; $c->LogMessage($c->GetArgument('severity'), $c->GetArgument('text')); return 'success' }

sub percent { my ($c) = @_; $c->PercentComplete($c->GetArgument('percent')); return 'success' }

# A user error with arguments beyond ASCII, an empty one in the middle and one at the end.
sub raise {
    my ($c) = @_;
    $c->RaiseUserError("Disk \x{e9} full", ["C:\\", '', "gr\x{fc}\x{df} \x{1F600}", ''], 7);
    $c->RaiseUserError('no arguments', undef, 0);
    return 'success';
}

# The marshalled list in the argument "raw", passed to the callback as it is.
sub raiseRaw {
    my ($c) = @_;
    Drevan::Native::RaiseUserError($c->Handle, 'raw', $c->GetArgument('raw'), 1);
    return 'success';
}

sub dies { die "the action broke\n" }

sub callsExit { exit 3 }

# Ways to exit that pass the module's "exit" by.
sub callsCoreExit { CORE::exit(3) }
sub callsPosixExit { require POSIX; POSIX::exit(0) }

# A context call that throws: the script goes on, the action fails.
sub contextThrows {
    my ($c) = @_;
    my $value = $c->GetArgument('throw');
    $c->SetProperty('after', defined $value ? 'defined' : 'undef');
    return 'success';
}

# Handles no running action owns.
sub otherHandles {
    my ($c) = @_;
    Drevan::Native::LogMessage($c->Handle + 8, 'info', 'from a made-up handle');
    Drevan::Native::SetProperty(0, 'zero', 'handle');
    $c->SetProperty('own', 'handle');
    return 'success';
}

# Names the interpreter on its first run with the argument "name" and answers that name in the
# property "slot"; the argument "wait" lets the test hold the action.
our $interpreterName;
sub mark {
    my ($c) = @_;
    $interpreterName //= $c->GetArgument('name');
    $c->GetArgument('wait');
    $c->SetProperty('slot', $interpreterName);
    return 'success';
}

# The value of the argument named by the argument "command" (a product command), as property
# "reply" ("<undef>" for no value).
sub command {
    my ($c) = @_;
    my $reply = $c->GetArgument($c->GetArgument('command'));
    $c->SetProperty('reply', $reply // '<undef>');
    return 'success';
}

1;
