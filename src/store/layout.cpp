/*
 * Translates the global game state to and from the 3788-byte file image field by field, so that
 * neither struct padding nor the host's byte order reaches the file. Two tables pair integer
 * offsets with struct members and drive both directions, while texts and raw bytes go through
 * their own copy helpers. Encoding writes what memory holds; decoding also repairs the player
 * count and the text endings. The assertions at the end tie the struct's field sizes to the
 * layout.
 */
#include "store/layout.h"

#include <cstring>

#include "store/game_state.h"

namespace {

void put_i32(uint8_t* p, int32_t v) {
  // Shifting the unsigned form gives the same bytes on any host: -2 becomes 0xFFFFFFFE and is
  // stored as FE FF FF FF.
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t get_i32(const uint8_t* p) {
  uint32_t u = 0;
  // Each byte is widened to unsigned before the shift; as a promoted int, a top byte of 0x80 or
  // more would be shifted into the sign bit.
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p[i]) << (8 * i);
  return static_cast<int32_t>(u);
}

// N comes from the array itself, so the whole field is written, including whatever follows a
// text's NUL.
template <std::size_t N>
void put_bytes(uint8_t* p, const char (&field)[N]) { std::memcpy(p, field, N); }
template <std::size_t N>
void put_bytes(uint8_t* p, const uint8_t (&field)[N]) { std::memcpy(p, field, N); }

template <std::size_t N>
void get_text(char (&field)[N], const uint8_t* p) {
  std::memcpy(field, p, N);
  field[N - 1] = '\0';  // a damaged field without NUL is cut, never overrun
}
template <std::size_t N>
void get_bytes(uint8_t (&field)[N], const uint8_t* p) { std::memcpy(field, p, N); }

// Each integer of a record type and its offset, so both directions use one
// list: the header's and a player record's.
template <typename Record>
struct IntField {
  // Counted from the start of the header or of one player record, not always from the start of the
  // file.
  std::size_t offset;
  int32_t Record::*member;
};
constexpr IntField<GameHeader> HEADER_INTS[] = {
    {layout::TURN_SECONDS, &GameHeader::turn_seconds},
    {layout::LAST_UPDATE, &GameHeader::last_update},
    {layout::START_TIME, &GameHeader::start_time},
    {layout::END_SECONDS, &GameHeader::end_seconds},
    {layout::RESTART_SECONDS, &GameHeader::restart_seconds},
    {layout::NEXT_START, &GameHeader::next_start},
    {layout::PLAYER_COUNT, &GameHeader::player_count},
    {layout::MAX_PLAYERS, &GameHeader::max_players},
    {layout::MINE_COUNT, &GameHeader::mine_count},
    {layout::MINE_RANGE, &GameHeader::mine_range},
    {layout::MINE_BONUS, &GameHeader::mine_bonus},
    {layout::STATE, &GameHeader::state},
};
constexpr IntField<PlayerRecord> RECORD_INTS[] = {
    {layout::ICON, &PlayerRecord::icon},
    {layout::SCORE, &PlayerRecord::score},
    {layout::LAST_TURN, &PlayerRecord::last_turn},
    {layout::NEXT_TURN, &PlayerRecord::next_turn},
    {layout::MINES_LEFT, &PlayerRecord::mines_left},
    {layout::MINES_BURIED, &PlayerRecord::mines_buried},
    {layout::REMINDER_SENT, &PlayerRecord::reminder_sent},
};

// Record is deduced from both the object and the table, so passing the header's table with a
// player record does not compile.
template <typename Record, std::size_t N>
void put_ints(uint8_t* p, const Record& r, const IntField<Record> (&fields)[N]) {
  for (const IntField<Record>& f : fields) put_i32(p + f.offset, r.*f.member);
}
template <typename Record, std::size_t N>
void get_ints(Record& r, const uint8_t* p, const IntField<Record> (&fields)[N]) {
  for (const IntField<Record>& f : fields) r.*f.member = get_i32(p + f.offset);
}

uint8_t* record_at(uint8_t (&image)[layout::FILE_SIZE], int slot) {
  // Slot 2 starts at 344 + 2 * 164 = 672, and slot 20 at 3624, ending exactly at 3788. The slot is
  // not checked here; both callers loop over 0..20.
  return image + layout::HEADER_SIZE + static_cast<std::size_t>(slot) * layout::RECORD_SIZE;
}
const uint8_t* record_at(const uint8_t (&image)[layout::FILE_SIZE], int slot) {
  return image + layout::HEADER_SIZE + static_cast<std::size_t>(slot) * layout::RECORD_SIZE;
}

}  // namespace

void encode_game(uint8_t (&image)[layout::FILE_SIZE]) {
  const GameHeader& h = game_header;
  put_bytes(image + layout::HP, h.hp);
  std::memcpy(image + layout::MAP, h.map, layout::MAP_SIZE);
  put_bytes(image + layout::RESERVED_A, h.reserved_a);
  put_ints(image, h, HEADER_INTS);
  put_bytes(image + layout::RESERVED_B, h.reserved_b);
  // Every slot is written, the administrator's and unregistered ones too, so the image has one
  // fixed size whatever player_count says.
  for (int slot = 0; slot < PLAYER_SLOTS; ++slot) {
    const PlayerRecord& r = player_table[slot];
    uint8_t* p = record_at(image, slot);
    put_ints(p, r, RECORD_INTS);
    put_bytes(p + layout::NAME, r.name);
    put_bytes(p + layout::PASSWORD, r.password);
    put_bytes(p + layout::MAIL, r.mail);
    put_bytes(p + layout::COMMENT, r.comment);
    put_bytes(p + layout::RECORD_RESERVED, r.reserved);
  }
}

void decode_game(const uint8_t (&image)[layout::FILE_SIZE]) {
  GameHeader& h = game_header;
  get_text(h.hp, image + layout::HP);
  std::memcpy(h.map, image + layout::MAP, layout::MAP_SIZE);
  get_bytes(h.reserved_a, image + layout::RESERVED_A);
  get_ints(h, image, HEADER_INTS);
  get_bytes(h.reserved_b, image + layout::RESERVED_B);
  // The count bounds the registered slots, so it is held to the table's size: a stored 25 becomes
  // 20 and -1 becomes 0.
  if (h.player_count < 0) h.player_count = 0;
  if (h.player_count > MAX_PLAYERS) h.player_count = MAX_PLAYERS;
  for (int slot = 0; slot < PLAYER_SLOTS; ++slot) {
    PlayerRecord& r = player_table[slot];
    const uint8_t* p = record_at(image, slot);
    get_ints(r, p, RECORD_INTS);
    get_text(r.name, p + layout::NAME);
    get_text(r.password, p + layout::PASSWORD);
    get_text(r.mail, p + layout::MAIL);
    get_text(r.comment, p + layout::COMMENT);
    get_bytes(r.reserved, p + layout::RECORD_RESERVED);
  }
}

static_assert(layout::FILE_SIZE == 3788);
// The last header field must end where slot 0 begins: 340 + 4 = 344.
static_assert(layout::RESERVED_B + layout::RESERVED_B_SIZE == layout::HEADER_SIZE);
static_assert(layout::RECORD_RESERVED + layout::RECORD_RESERVED_SIZE == layout::RECORD_SIZE);
// The copy helpers take their length from the struct field, so a field larger than its layout size
// would spill into its neighbour in the image.
static_assert(sizeof(GameHeader::hp) == layout::HP_SIZE);
static_assert(sizeof(GameHeader::map) == layout::MAP_SIZE);
static_assert(sizeof(PlayerRecord::name) == layout::NAME_SIZE);
static_assert(sizeof(PlayerRecord::password) == layout::PASSWORD_SIZE);
static_assert(sizeof(PlayerRecord::mail) == layout::MAIL_SIZE);
static_assert(sizeof(PlayerRecord::comment) == layout::COMMENT_SIZE);
static_assert(sizeof(PlayerRecord::reserved) == layout::RECORD_RESERVED_SIZE);
