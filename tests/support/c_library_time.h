#pragma once
// The C library's own local time under a given TZ (and TZDIR), for tests that
// hold the program's conversion against it. The previous values come back
// when the scope ends.

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

class ScopedTz {
 public:
  // Null unsets the variable.
  explicit ScopedTz(const char* tz, const char* tzdir = nullptr)
      : tz_(saved("TZ")), tzdir_(saved("TZDIR")) {
    put("TZ", tz);
    put("TZDIR", tzdir);
    tzset();
  }
  ~ScopedTz() {
    put("TZ", tz_ ? tz_->c_str() : nullptr);
    put("TZDIR", tzdir_ ? tzdir_->c_str() : nullptr);
    tzset();
  }
  ScopedTz(const ScopedTz&) = delete;
  ScopedTz& operator=(const ScopedTz&) = delete;

 private:
  static std::optional<std::string> saved(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void put(const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  std::optional<std::string> tz_, tzdir_;
};

inline std::optional<std::tm> c_local_time(int64_t t) {
  const auto tt = static_cast<std::time_t>(t);
  std::tm tm{};
  if (localtime_r(&tt, &tm) == nullptr) return std::nullopt;
  return tm;
}

inline std::string c_local_time_text(int64_t t, const char* format) {
  const auto tm = c_local_time(t);
  if (!tm) return "";
  char buf[128];
  return std::string(buf, std::strftime(buf, sizeof buf, format, &*tm));
}
