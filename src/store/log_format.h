#pragma once
// The wording and layout of the game log's entries, shared by the game,
// which writes them, and the history, which reads them back. Texts are
// EUC-JP, written in escapes; the comment shows the text.
//
// Each entry is appended with a line end after it. A start takes three
// lines:
//   RULE "\n" DATE START_WORDS "\n" RULE
// an end and a move open with a line end of their own, which leaves an
// empty line before them:
//   "\n" END_WORDS
//   "\n" TIME " " [CELL] words HOST_MARK HOST "\n" NAME OPEN_QUOTE COMMENT CLOSE_QUOTE
// DATE is "%Y/%m/%d(%a) %H:%M" and TIME "%m/%d %H:%M", both local time.
// CELL is CELL_X XX CELL_Y YY " ", XX and YY the cell's column and row
// counted from 1. The words are a move's kind: MOVE_WORDING's row, its
// `lead`, then its detail (the count of cells a claim captured, or the
// name of the player whose mine went off), then its `trail`. Numbers are
// decimal, zero-padded to NUMBER_DIGITS.

#include <cstddef>
#include <string>
#include <string_view>

// The moves that the log records, one entry each.
enum class MoveEvent {
  claim,            // a cell taken, with the count of cells it captured
  claim_own_mine,   // a claim onto the mover's own mine
  claim_mine,       // a claim onto another's mine, with its owner's name
  lay_mine,         // a mine laid; the entry names no cell
  lay_on_own_mine,  // a mine laid onto the mover's own mine
  lay_on_mine,      // a mine laid onto another's mine, with its owner's name
};

namespace log_format {

constexpr std::string_view RULE = "---------------------------------";  // 33 hyphens
constexpr std::string_view START_WORDS = " \xa5\xb2\xa1\xbc\xa5\xe0\xb3\xab\xbb\xcf";  // " ゲーム開始"
// The end entry, and its words alone.
constexpr std::string_view END_ENTRY = "\n\xa5\xb2\xa1\xbc\xa5\xe0\xbd\xaa\xce\xbb\xa1\xa3";  // "\nゲーム終了。"
constexpr std::string_view END_WORDS = END_ENTRY.substr(1);

constexpr std::size_t MOVE_TIME_SIZE = 11;  // "%m/%d %H:%M"
constexpr std::string_view CELL_X = "x:";
constexpr std::string_view CELL_Y = " y:";
constexpr int NUMBER_DIGITS = 2;
constexpr std::string_view HOST_MARK = " host : ";
constexpr std::string_view OPEN_QUOTE = "\xa1\xd6";   // "「"
constexpr std::string_view CLOSE_QUOTE = "\xa1\xd7";  // "」"

// What a move's words hold between their lead and their trail.
enum class Detail { none, count, owner };

struct MoveWording {
  MoveEvent event;
  bool names_cell;
  std::string_view lead;
  Detail detail;
  std::string_view trail;
};

// One row per event, in the enum's order.
constexpr MoveWording MOVE_WORDING[] = {
    // "奪取:" COUNT " "
    {MoveEvent::claim, true, "\xc3\xa5\xbc\xe8:", Detail::count, " "},
    // "自爆 "
    {MoveEvent::claim_own_mine, true, "\xbc\xab\xc7\xfa", Detail::none, " "},
    // OWNER "の地雷を踏む"
    {MoveEvent::claim_mine, true, "", Detail::owner,
     "\xa4\xce\xc3\xcf\xcd\xeb\xa4\xf2\xc6\xa7\xa4\xe0"},
    // "地雷を設置"
    {MoveEvent::lay_mine, false, "\xc3\xcf\xcd\xeb\xa4\xf2\xc0\xdf\xc3\xd6", Detail::none, ""},
    // "自分の地雷で自爆"
    {MoveEvent::lay_on_own_mine, true,
     "\xbc\xab\xca\xac\xa4\xce\xc3\xcf\xcd\xeb\xa4\xc7\xbc\xab\xc7\xfa", Detail::none, ""},
    // "地雷を設置しようとして逆に" OWNER "の地雷を踏む"
    {MoveEvent::lay_on_mine, true,
     "\xc3\xcf\xcd\xeb\xa4\xf2\xc0\xdf\xc3\xd6\xa4\xb7\xa4\xe8\xa4\xa6\xa4\xc8\xa4\xb7\xa4\xc6"
     "\xb5\xd5\xa4\xcb",
     Detail::owner, "\xa4\xce\xc3\xcf\xcd\xeb\xa4\xf2\xc6\xa7\xa4\xe0"},
};

constexpr bool rows_in_event_order() {
  std::size_t i = 0;
  for (const MoveWording& w : MOVE_WORDING)
    if (static_cast<std::size_t>(w.event) != i++) return false;
  return i == static_cast<std::size_t>(MoveEvent::lay_on_mine) + 1;
}
static_assert(rows_in_event_order(), "one row per event, in the enum's order");

constexpr const MoveWording& wording(MoveEvent event) {
  return MOVE_WORDING[static_cast<std::size_t>(event)];
}

// The start entry of a game that starts at `date`.
inline std::string start_entry(std::string_view date) {
  std::string entry(RULE);
  entry.append("\n").append(date).append(START_WORDS).append("\n").append(RULE);
  return entry;
}

}  // namespace log_format
