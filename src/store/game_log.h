#pragma once
// The game log "bbsd%04u.log" and its archives "bbsd%04u.log.1".."9".

#include <cstdint>
#include <string>
#include <string_view>

std::string log_file_name(uint32_t game);
std::string log_archive_name(uint32_t game, int n);

// The log and the archives are the owner's alone (mode 0600), and a log
// name that is a symbolic link is never followed.
//
// Appends entry and "\n" in one write under the log's lock (waited for a
// bounded time); fatal_error("bbs data open") when the log cannot be opened
// or locked. A failed or short write is cut back off the log and ends
// through fatal_error("bbs data write").
void append_log(std::string_view entry, uint32_t game);
// append_log, unless the log already ends with this entry: one that a
// request killed before its save left, which its retry writes again. A
// read of the log that fails ends through fatal_error("bbs data read").
void append_log_unless_last(std::string_view entry, uint32_t game);
// The current log becomes archive 1; older archives move up, 9 is dropped.
// Runs under the data file's lock. A rotation that a killed request left
// unfinished is finished first, so that a kill at any step loses no log.
// The log waits under the game's own "bbsd%04u_tmp" while the archives
// move; "bbsd_tmp", a name common to every game, is finished only while it
// is still linked to this game's log. A rotation that cannot begin (the
// link fails for want of room, or for any reason but a filesystem without
// hard links, where a rename stands in) ends through
// fatal_error("bbs data open") before any archive moves.
void rotate_log(uint32_t game);
// Rotates the log and appends `first_entry` to a new one, as a start of a
// game does. A log that is empty or holds exactly `first_entry` is what a
// start cut short before its save left after its rotation: it is emptied
// instead of archived, so that the retry archives nothing twice. A read of
// the log that fails ends through fatal_error("bbs data read").
void start_new_log(std::string_view first_entry, uint32_t game);

// An append, a rotation and a new log hold back the signals that end a
// request from outside (io/signal_hold.h) until save_game has saved the
// change they go with.
//
// The entries this request appended since its last save of the data file
// are unsaved. save_game calls these: after a good save they are kept for
// good; after a failed one they are cut off the game's log again, so that
// the log never tells of a move that the data file does not hold.
void log_entries_saved();
void withdraw_unsaved_log_entries(uint32_t game);
