#pragma once
// What a page function prints to standard output, as bytes.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "page/output.h"

template <typename F>
std::string printed_by(F&& print) {
  out_flush();
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  print();
  out_flush();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}
