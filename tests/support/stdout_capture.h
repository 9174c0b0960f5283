#pragma once
// What a page function prints to standard output, as bytes.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

template <typename F>
std::string printed_by(F&& print) {
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  print();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}
