#pragma once
// Shared by the store tests: a fresh working directory for in-process
// calls, and the probe program for calls that must run in processes.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "store/game_state.h"
#include "support/cgi_runner.h"
#include "support/held_lock.h"

// Runs each test inside the site's directory, from a fresh game state.
class InSiteDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    old_dir_ = buf;
    ASSERT_EQ(chdir(site.dir().c_str()), 0);
    reset_game_state();
  }
  void TearDown() override { ASSERT_EQ(chdir(old_dir_.c_str()), 0); }
  CgiSite site;

 private:
  std::string old_dir_;
};

inline CgiEnv probe_env(const std::string& op, const CgiEnv& extra = {}) {
  CgiEnv env{{"PROBE", op}, {"GAME", "1"}, {"TZ", "UTC"}};
  for (const auto& kv : extra) env.push_back(kv);
  return env;
}

inline CgiResult run_probe(const CgiSite& site, const std::string& op, const CgiEnv& extra = {}) {
  return site.run(probe_env(op, extra), {}, STORE_PROBE_PATH);
}

inline CgiProcess start_probe(const CgiSite& site, const std::string& op, const CgiEnv& extra = {}) {
  return site.start(probe_env(op, extra), {}, STORE_PROBE_PATH);
}
