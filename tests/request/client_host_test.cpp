// Which host a move is logged with, run in a separate process with exactly
// the CGI environment of each case and the real resolver. In the release
// build the probe is linked statically like game.cgi, so these cases also
// show that the static resolver reads /etc/hosts.
//
// 127.0.0.1 is named by /etc/hosts; the TEST-NET addresses 192.0.2.x and
// 198.51.100.x have no name anywhere.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/cgi_runner.h"

namespace {

// The first name that /etc/hosts gives 127.0.0.1: the official name that the
// files resolver returns for it.
std::string loopback_name() {
  std::ifstream hosts("/etc/hosts");
  std::string line;
  while (std::getline(hosts, line)) {
    std::istringstream fields(line.substr(0, line.find('#')));
    std::string address, name;
    if (fields >> address >> name && address == "127.0.0.1") return name;
  }
  return {};
}

struct HostCase {
  const char* what;
  CgiEnv env;
  std::string expected;
};

std::string probe(const CgiSite& site, const CgiEnv& env) {
  CgiResult r = site.run(env, {}, CLIENT_HOST_PROBE_PATH);
  EXPECT_EQ(r.status, 0);
  return r.out;
}

const char* const TRUSTED = "192.0.2.9";

TEST(ClientHost, LoopbackIsNamedByEtcHosts) {
  ASSERT_FALSE(loopback_name().empty()) << "/etc/hosts names no 127.0.0.1";
}

TEST(ClientHost, ReportsThePeerOrTheClientItForwards) {
  const std::string lo = loopback_name();
  const HostCase cases[] = {
      // Without a proxy: the web server's view, never looked up.
      {"address only", {{"REMOTE_ADDR", "192.0.2.7"}}, "192.0.2.7"},
      {"loopback not looked up", {{"REMOTE_ADDR", "127.0.0.1"}}, "127.0.0.1"},
      {"host name given", {{"REMOTE_HOST", "peer.example"}, {"REMOTE_ADDR", "127.0.0.1"}}, "peer.example"},
      {"empty host name is present", {{"REMOTE_HOST", ""}, {"REMOTE_ADDR", "192.0.2.7"}}, ""},
      {"nothing at all", {}, ""},
      {"trusted forwarder without proxy headers", {{"REMOTE_ADDR", TRUSTED}}, TRUSTED},
      // A proxy that names no client: the proxy, by name where it has one.
      {"via, unnamed peer", {{"HTTP_VIA", "1.1 proxy"}, {"REMOTE_ADDR", "192.0.2.7"}}, "192.0.2.7"},
      {"via, named peer", {{"HTTP_VIA", "1.1 proxy"}, {"REMOTE_ADDR", "127.0.0.1"}}, lo},
      {"empty via is present", {{"HTTP_VIA", ""}, {"REMOTE_ADDR", "127.0.0.1"}}, lo},
      {"forwarded, host name given",
       {{"HTTP_FORWARDED", "for=x"}, {"REMOTE_HOST", "proxy.example"}, {"REMOTE_ADDR", "127.0.0.1"}},
       "proxy.example"},
      {"via through the trusted forwarder", {{"HTTP_VIA", "1.1 fw"}, {"REMOTE_ADDR", TRUSTED}}, TRUSTED},
      // A proxy that names its client: the client, by name where it has one.
      {"forwarded address without name",
       {{"HTTP_X_FORWARDED_FOR", "198.51.100.4"}, {"REMOTE_ADDR", "192.0.2.7"}}, "198.51.100.4"},
      {"forwarded address with name",
       {{"HTTP_X_FORWARDED_FOR", "127.0.0.1"}, {"REMOTE_HOST", "proxy.example"},
        {"REMOTE_ADDR", "192.0.2.7"}},
       lo},
      {"forwarded list does not convert",
       {{"HTTP_X_FORWARDED_FOR", "198.51.100.4, 127.0.0.1"}, {"REMOTE_ADDR", "192.0.2.7"}},
       "198.51.100.4, 127.0.0.1"},
      {"forwarded garbage", {{"HTTP_X_FORWARDED_FOR", "<b>"}, {"REMOTE_ADDR", "192.0.2.7"}}, "<b>"},
      {"empty forwarded value", {{"HTTP_X_FORWARDED_FOR", ""}, {"REMOTE_ADDR", "127.0.0.1"}}, ""},
      // "unknown" from an untrusted proxy: the proxy itself.
      {"unknown from unnamed peer",
       {{"HTTP_X_FORWARDED_FOR", "unknown"}, {"REMOTE_ADDR", "192.0.2.7"}}, "192.0.2.7"},
      {"unknown from named peer",
       {{"HTTP_X_FORWARDED_FOR", "unknown"}, {"REMOTE_ADDR", "127.0.0.1"}}, lo},
      {"unknown, host name given",
       {{"HTTP_X_FORWARDED_FOR", "unknown"}, {"REMOTE_HOST", "proxy.example"},
        {"REMOTE_ADDR", "127.0.0.1"}},
       "proxy.example"},
      {"Unknown is not unknown",
       {{"HTTP_X_FORWARDED_FOR", "Unknown"}, {"REMOTE_ADDR", "192.0.2.7"}}, "Unknown"},
      // The trusted forwarder is believed whatever it says.
      {"unknown from the trusted forwarder",
       {{"HTTP_X_FORWARDED_FOR", "unknown"}, {"REMOTE_ADDR", TRUSTED}}, "unknown"},
      {"named client of the trusted forwarder",
       {{"HTTP_X_FORWARDED_FOR", "127.0.0.1"}, {"REMOTE_HOST", "fw.example"}, {"REMOTE_ADDR", TRUSTED}},
       lo},
      {"unnamed client of the trusted forwarder",
       {{"HTTP_X_FORWARDED_FOR", "198.51.100.4"}, {"REMOTE_ADDR", TRUSTED}}, "198.51.100.4"},
  };
  CgiSite site;
  site.write_conf(std::string("trusted_forwarder_address = ") + TRUSTED + "\n");
  for (const HostCase& c : cases) EXPECT_EQ(probe(site, c.env), c.expected) << c.what;
}

TEST(ClientHost, NoPeerIsTrustedWithoutTheSetting) {
  const CgiEnv unknown_from_peer = {{"HTTP_X_FORWARDED_FOR", "unknown"}, {"REMOTE_ADDR", TRUSTED}};
  CgiSite site;  // no game.conf at all
  EXPECT_EQ(probe(site, unknown_from_peer), TRUSTED);
  site.write_conf("trusted_forwarder_address =\n");
  EXPECT_EQ(probe(site, unknown_from_peer), TRUSTED);
  // An empty setting does not make an empty peer address trusted.
  EXPECT_EQ(probe(site, {{"HTTP_X_FORWARDED_FOR", "unknown"}, {"REMOTE_ADDR", ""}}), "");
  site.write_conf("trusted_forwarder_address = 192.0.2.99\n");
  EXPECT_EQ(probe(site, unknown_from_peer), TRUSTED);
}

}  // namespace
