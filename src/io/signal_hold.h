#pragma once
// Holds back the signals by which the world outside ends a request while
// the request writes the game's files, so that none of them can leave the
// log telling of a change that the data file does not hold. A held signal
// stays pending and takes its usual effect on release.
//
// The signals held: SIGTERM (a web server ending a CGI program that took
// too long or whose client went away), SIGHUP and SIGINT (a hangup or a
// Ctrl-C that reaches the server's process group), SIGQUIT, SIGPIPE (a
// write to a reader that is gone), SIGALRM and SIGXCPU (a timer or a CPU
// time limit set for the program). The faults of the program itself
// (SIGSEGV, SIGBUS, SIGFPE, SIGABRT) are not held, and SIGKILL and SIGSTOP
// cannot be.

// Blocks the signals above; while they are held, a second call changes
// nothing.
void hold_signals();
// Puts back the signal mask from before the hold; a signal that came
// meanwhile takes effect here. Without a hold it changes nothing.
void release_signals();
