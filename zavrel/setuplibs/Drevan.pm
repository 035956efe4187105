# Drevan.pm — the Perl side of the Perl action executor.
#
# The executor's bridge runs this file once in each interpreter it makes, then calls
# Drevan::RunAction(handle, script path, entry point) for every action. RunAction compiles the
# script (once per interpreter, again when the file changes) into a package of its own, calls
# the entry routine with a Drevan::Context over the handle and answers the routine's result word:
# "success", "failed", "rollback" or "unsupportedtype". A routine that dies, or a script that
# cannot be loaded, is logged at error through the context and answers "failed".
#
# The context's methods call the bridge's functions Drevan::Native::LogMessage, GetArgument,
# SetProperty, PercentComplete, IsCanceled and RaiseUserError, which take the handle first; a
# script may call those directly as well. The handle is valid only while its action runs.

# Compiles a script's text with no pragma of this file in force; the error, empty when it
# compiled. Judged by the error, not by the value of the text: a script may end at __END__ or
# __DATA__, behind which nothing of the text counts.
sub Drevan::_compile { eval $_[0]; return $@ }

package Drevan;

use strict;
use warnings;

BEGIN {
    # An action ends by returning its word: exit would end the whole installer process.
    *CORE::GLOBAL::exit = sub (;$) { die "Drevan::exit\n" };
}

my %scripts;    # script path => [package, identity of the file compiled: inode, size, modification time]
my $serial = 0;

sub RunAction {
    my ($handle, $script, $entry) = @_;
    my $context = Drevan::Context->new($handle);
    my $answer = eval {
        my $routine = _routine($script, $entry);
        my $word = $routine->($context);
        defined $word ? "$word" : '';
    };
    return $answer if defined $answer;
    my $error = $@ eq "Drevan::exit\n" ? "exit called\n" : $@;
    $context->LogMessage('error', "Perl action $entry of $script failed: $error");
    return 'failed';
}

# The entry routine of a script, compiling the script when needed; dies when there is none.
sub _routine {
    my ($script, $entry) = @_;
    my @status = stat $script;
    die "cannot read the script: $!\n" unless @status;
    my $identity = join(':', @status[1, 7, 9]);    # a replaced or rewritten file is compiled again
    my $known = $scripts{$script};
    unless ($known && $known->[1] eq $identity) {
        open(my $in, '<:raw', $script) or die "cannot read the script: $!\n";
        my $source = do { local $/; <$in> };
        close $in;
        $source =~ s/\A\xEF\xBB\xBF//;    # a UTF-8 byte order mark, which Perl skips at the start of a file
        my $package = 'Drevan::Script::S' . ++$serial;
        my $error = Drevan::_compile("package $package;\n#line 1 \"$script\"\n$source\n");
        die "cannot compile the script: $error" if ref $error || $error ne '';
        $known = $scripts{$script} = [$package, $identity];
    }
    my $routine = $entry =~ /::/ ? do { no strict 'refs'; defined &{$entry} ? \&{$entry} : undef }
                                 : $known->[0]->can($entry);
    die "no routine named $entry\n" unless $routine;
    return $routine;
}

# The list of a user error's arguments as the callback takes it: the count, then each length
# in UTF-8 bytes, then each text, all separated by one blank ("0" for no arguments).
sub MarshalTexts {
    my @texts = map { defined $_ ? "$_" : '' } @_;
    return '0' unless @texts;
    my @lengths = map { my $bytes = $_; utf8::encode($bytes); length $bytes } @texts;
    return join(' ', scalar(@texts), @lengths, @texts);
}

package Drevan::Context;

use strict;
use warnings;

sub new { my ($class, $handle) = @_; return bless \$handle, $class }

# The handle to pass to the Drevan::Native functions.
sub Handle { ${ $_[0] } }

# Severity "info", "warning" or "error" (letter case counts).
sub LogMessage { my ($self, $severity, $text) = @_; Drevan::Native::LogMessage($$self, $severity // '', $text // '') }

# The value, or undef when the context has none.
sub GetArgument { my ($self, $name) = @_; Drevan::Native::GetArgument($$self, $name // '') }

sub SetProperty { my ($self, $name, $value) = @_; Drevan::Native::SetProperty($$self, $name // '', $value // '') }

sub PercentComplete { my ($self, $percent) = @_; Drevan::Native::PercentComplete($$self, int($percent // 0)) }

sub IsCanceled { my ($self) = @_; Drevan::Native::IsCanceled($$self) ? 1 : 0 }

# The message, its arguments (an array reference, may be undef) and the flags.
sub RaiseUserError {
    my ($self, $text, $arguments, $flags) = @_;
    Drevan::Native::RaiseUserError($$self, $text // '', Drevan::MarshalTexts(@{ $arguments // [] }), int($flags // 0));
}

1;
