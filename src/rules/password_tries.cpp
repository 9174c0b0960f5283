#include "rules/password_tries.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "rules/password.h"
#include "io/operator_line.h"
#include "page/messages.h"
#include "page/template.h"
#include "request/client_host.h"
#include "store/game_state.h"
#include "store/stored_time.h"
#include "store/tries_file.h"

namespace {

int64_t seconds_per_try(const TryLimit& limit) { return limit.window_seconds / limit.tries; }

// When the bucket's wrong tries are all forgiven, as this clock can trust
// it. No count writes more than a window ahead of its clock: a time beyond
// that is damaged, or the clock was set back, and counts as none.
int64_t owed_until(const TryLimit& limit, int32_t until, int64_t now) {
  const int64_t t = until;  // 64-bit: now + window never overflows
  return t > now && t <= now + limit.window_seconds ? t : now;
}

// The clients a try counts for: the one the log names, cut as the store
// keeps it, and the peer that only claims to forward it. A client with no
// address at all is counted under "-".
struct Clients {
  std::string keys[2];
  int count = 0;
};

std::string client_key(const std::string& address) {
  if (address.empty()) return "-";
  return address.substr(0, tries_layout::CLIENT_KEY_SIZE - 1);
}

Clients counted_clients() {
  Clients c;
  c.keys[c.count++] = client_key(client_host());
  if (const std::string peer = claiming_peer(); !peer.empty()) c.keys[c.count++] = client_key(peer);
  return c;
}

ClientTries* find_client(GameTries& tries, const std::string& key) {
  for (ClientTries& client : tries.clients)
    if (client.key[0] != '\0' && key == client.key) return &client;
  return nullptr;
}

bool client_allows(const ClientTries* client, int64_t now) {
  return client == nullptr || (try_allowed(CLIENT_SHORT_LIMIT, client->short_until, now) &&
                               try_allowed(CLIENT_LONG_LIMIT, client->long_until, now));
}

// A count for a slot's earlier player is none for the one there now.
AccountTries& account_entry(GameTries& tries, int slot) {
  AccountTries& account = tries.accounts[slot];
  if (std::strcmp(account.name, player_table[slot].name) != 0) {
    account = AccountTries{};
    std::memcpy(account.name, player_table[slot].name, sizeof account.name);
    account.name[sizeof account.name - 1] = '\0';
  }
  return account;
}

// The client's entry, else a free one or the one counted longest ago.
ClientTries& client_entry(GameTries& tries, const std::string& key) {
  if (ClientTries* found = find_client(tries, key)) return *found;
  ClientTries* oldest = &tries.clients[0];
  for (ClientTries& client : tries.clients) {
    if (client.key[0] == '\0') {
      oldest = &client;
      break;
    }
    if (client.last_counted < oldest->last_counted) oldest = &client;
  }
  *oldest = ClientTries{};
  std::memcpy(oldest->key, key.c_str(), key.size() + 1);
  return *oldest;
}

bool allowed(GameTries& tries, int slot, const Clients& clients, int64_t now) {
  for (int i = 0; i < clients.count; ++i)
    if (!client_allows(find_client(tries, clients.keys[i]), now)) return false;
  return try_allowed(ACCOUNT_LIMIT, account_entry(tries, slot).until, now);
}

void count_wrong(GameTries& tries, int slot, const Clients& clients, int64_t now) {
  AccountTries& account = account_entry(tries, slot);
  account.until = after_wrong_try(ACCOUNT_LIMIT, account.until, now);
  for (int i = 0; i < clients.count; ++i) {
    ClientTries& client = client_entry(tries, clients.keys[i]);
    client.short_until = after_wrong_try(CLIENT_SHORT_LIMIT, client.short_until, now);
    client.long_until = after_wrong_try(CLIENT_LONG_LIMIT, client.long_until, now);
    client.last_counted = to_stored_time(now);
  }
}

// A count that cannot be kept costs the game nothing; the operator hears
// of it, since it lets more guesses through.
void tell_operator(const char* step, int error) { write_operator_line(step, error); }

void require_right(GameFile& file, int slot, bool (*right)(int, std::string_view),
                   std::string_view entered, int64_t now, int game, const char* wrong_message) {
  const Clients clients = counted_clients();
  TriesFile tries = open_tries_file(file.game);
  if (tries.fd < 0) tell_operator("password tries open", tries.open_error);
  if (!allowed(tries.tries, slot, clients, now))
    show_template_page("o_error2.html", game, PASSWORD_TRIES_HELD_BACK);
  if (right(slot, entered)) {
    close_tries_file(tries);
    return;
  }
  count_wrong(tries.tries, slot, clients, now);
  if (tries.fd >= 0)
    if (int error = save_tries(tries); error != 0) tell_operator("password tries write", error);
  close_tries_file(tries);
  show_template_page("o_error2.html", game, wrong_message);
}

bool registered_mail(int slot, std::string_view entered) {
  return entered == field_text(player_table[slot].mail);
}

}  // namespace

bool try_allowed(const TryLimit& limit, int32_t until, int64_t now) {
  return owed_until(limit, until, now) - now <= limit.window_seconds - seconds_per_try(limit);
}

int32_t after_wrong_try(const TryLimit& limit, int32_t until, int64_t now) {
  return to_stored_time(owed_until(limit, until, now) + seconds_per_try(limit));
}

void require_password(GameFile& file, int slot, std::string_view entered, int64_t now, int game,
                      const char* wrong_message) {
  require_right(file, slot, password_matches, entered, now, game, wrong_message);
}

void require_registered_mail(GameFile& file, int slot, std::string_view entered, int64_t now,
                             int game) {
  require_right(file, slot, registered_mail, entered, now, game, MAIL_DIFFERS);
}
