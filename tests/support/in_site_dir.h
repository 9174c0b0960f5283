#pragma once
// A fixture for operations that work on the current directory's files, as
// game.cgi does: each test runs inside a fresh site directory, in UTC, with
// the initial game state, and the previous directory comes back afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "store/game_state.h"
#include "support/cgi_runner.h"

class InSiteDir : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(getcwd(previous_dir_, sizeof previous_dir_), previous_dir_);
    ASSERT_EQ(chdir(site_.dir().c_str()), 0);
    setenv("TZ", "UTC", 1);
    tzset();
    reset_game_state();
  }
  void TearDown() override { ASSERT_EQ(chdir(previous_dir_), 0); }
  CgiSite site_;

 private:
  char previous_dir_[4096];
};
