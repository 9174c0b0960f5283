#include "request/client_host.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "store/site_config.h"

namespace {

const char* env(const char* name) { return std::getenv(name); }

std::string or_empty(const char* s) { return s == nullptr ? std::string() : std::string(s); }

// The resolver's official name of a dotted IPv4 address, if it has one.
// getnameinfo asks the resolver for the same 4-byte Internet address as
// gethostbyaddr and gives the official name, but links statically without
// the linker's warning about gethostbyaddr.
std::optional<std::string> reverse_lookup(const char* address) {
  struct sockaddr_in peer;
  std::memset(&peer, 0, sizeof peer);
  peer.sin_family = AF_INET;
  peer.sin_addr.s_addr = inet_addr(address);
  // inet_addr gives 255.255.255.255 for a text that is no address; such a
  // text has no name, whatever the resolver says of the broadcast address.
  if (peer.sin_addr.s_addr == INADDR_NONE && std::strcmp(address, "255.255.255.255") != 0)
    return std::nullopt;
  char name[NI_MAXHOST];
  if (getnameinfo(reinterpret_cast<const struct sockaddr*>(&peer), sizeof peer, name, sizeof name,
                  nullptr, 0, NI_NAMEREQD) != 0)
    return std::nullopt;
  return std::string(name);
}

// The resolver's name for `address`, or the address itself.
std::string name_or_address(const char* address) {
  std::optional<std::string> name = reverse_lookup(address == nullptr ? "" : address);
  return name ? *name : or_empty(address);
}

bool behind_proxy() {
  return env("HTTP_VIA") != nullptr || env("HTTP_FORWARDED") != nullptr ||
         env("HTTP_X_FORWARDED_FOR") != nullptr;
}

bool from_trusted_forwarder() {
  const std::string& trusted = site_config().trusted_forwarder_address;
  const char* remote = env("REMOTE_ADDR");
  return !trusted.empty() && remote != nullptr && trusted == remote;
}

bool use_direct_address() {
  const char* forwarded = env("HTTP_X_FORWARDED_FOR");
  if (forwarded == nullptr) return true;
  if (from_trusted_forwarder()) return false;
  return std::strcmp(forwarded, "unknown") == 0;
}

std::string find_client_host() {
  const char* remote_host = env("REMOTE_HOST");
  if (!behind_proxy()) return remote_host != nullptr ? remote_host : or_empty(env("REMOTE_ADDR"));
  if (use_direct_address()) {
    if (remote_host != nullptr) return remote_host;
    return name_or_address(env("REMOTE_ADDR"));
  }
  return name_or_address(env("HTTP_X_FORWARDED_FOR"));
}

}  // namespace

// The environment does not change within a request, so the answer, and the
// resolver's time, are had once.
const std::string& client_host() {
  static const std::string host = find_client_host();
  return host;
}

std::string claiming_peer() {
  if (!behind_proxy() || use_direct_address() || from_trusted_forwarder()) return {};
  return or_empty(env("REMOTE_ADDR"));
}
