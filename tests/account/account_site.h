#pragma once
// A site for the account pages: small templates that show what the program
// filled in, a created game, registered players, and readers of the data
// file's bytes.

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "store/layout.h"
#include "support/cgi_runner.h"
#include "support/japanese_text.h"
#include "support/url_encode.h"

namespace account_test {

// "p1", "p2", ...: names for many players.
inline std::string numbered(const char* prefix, int n) {
  std::string name = prefix;
  name += std::to_string(n);
  return name;
}

// Form fields in order; the first one is the mode.
using Fields = std::vector<std::pair<std::string, std::string>>;

inline std::string form_body(const Fields& fields) {
  std::string body;
  for (const auto& [k, v] : fields) {
    if (!body.empty()) body += '&';
    body += k + "=" + url_encode(v);
  }
  return body;
}

// `fields` with the values of `changes` put in (or added); a change whose
// value is "<absent>" removes the field.
inline Fields with(Fields fields, const Fields& changes) {
  for (const auto& [k, v] : changes) {
    bool found = false;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      if (it->first != k) continue;
      found = true;
      if (v == "<absent>")
        fields.erase(it);
      else
        it->second = v;
      break;
    }
    if (!found && v != "<absent>") fields.emplace_back(k, v);
  }
  return fields;
}

inline const Fields CREATION = {
    {"mode", "create"},     {"pass1", "adminpass"}, {"pass2", "adminpass"},
    {"hp", "http://example.jp/"}, {"mail", "admin@example.jp"},
    {"yy", "2001"},         {"md", "4"},            {"dd", "1"},
    {"hh", "21"},           {"mm", "0"},            {"end_time", "48"},
    {"turn_time", "1.5"},   {"next_time", "1440"},  {"maxplayer", "10"},
    {"mine", "5"},          {"mine_range", "2"},    {"mine_bonus", "4"},
};

// The result pages show the template's name, the message and the game number.
inline void write_result_templates(const CgiSite& site) {
  site.write_file("o_error.html", "o_error:{message}|{log}\n");
  site.write_file("o_error2.html", "o_error2:{message}|{log}\n");
  site.write_file("o_no_start.html", "o_no_start:{message}\n");
}

inline std::string result_page(const char* tmpl, std::string_view message, int game = 1) {
  return std::string(tmpl) + ":" + std::string(message) +
         "|<input type=\"hidden\" name=\"log\" value=\"" + std::to_string(game) + "\">\n";
}

inline std::string error_page(std::u8string_view message, int game = 1) {
  return result_page("o_error", euc(message), game);
}
inline std::string error2_page(std::u8string_view message, int game = 1) {
  return result_page("o_error2", euc(message), game);
}

// Reading the data file's bytes.
inline int32_t le32(const std::string& image, std::size_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(image.at(offset + i));
  return static_cast<int32_t>(v);
}
inline void put_le32(std::string& image, std::size_t offset, int32_t value) {
  for (int i = 0; i < 4; ++i) image.at(offset + i) = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
}
inline std::size_t slot_offset(int slot, std::size_t field) {
  return layout::HEADER_SIZE + static_cast<std::size_t>(slot) * layout::RECORD_SIZE + field;
}
inline std::string text_at(const std::string& image, std::size_t offset, std::size_t size) {
  std::string field = image.substr(offset, size);
  return field.substr(0, field.find('\0'));
}
inline std::string slot_text(const std::string& image, int slot, std::size_t field, std::size_t size) {
  return text_at(image, slot_offset(slot, field), size);
}
inline int32_t slot_int(const std::string& image, int slot, std::size_t field) {
  return le32(image, slot_offset(slot, field));
}

// `image` with every slot's count of wrong passwords cleared: a refused
// password writes that count and nothing else.
inline std::string forgetting_wrong_passwords(std::string image) {
  for (int slot = 0; slot <= 20; ++slot) put_le32(image, slot_offset(slot, layout::WRONG_PASSWORDS_UNTIL), 0);
  return image;
}

// The stored form of a password under the test key.
inline std::string scrambled(std::string_view password) {
  std::string s;
  for (std::size_t i = 0; i < password.size() && i < 16; ++i)
    s += static_cast<char>(static_cast<unsigned char>(password[i]) ^ CgiSite::TEST_KEY[i]);
  return s;
}

// A site with the test key, the result templates and game 1 created.
class AccountSite : public CgiSite {
 public:
  AccountSite() {
    write_conf();
    write_result_templates(*this);
  }

  CgiResult request(const Fields& fields, const CgiEnv& env = {}) const {
    return post(form_body(fields), env);
  }
  std::string page(const Fields& fields) const { return page_body(request(fields)); }

  void create(const Fields& changes = {}) const {
    CgiResult r = request(with(CREATION, changes));
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(exists("data0001.cgi")) << r.out;
  }

  static Fields registration(const std::string& name, int icon, const std::string& mail = "",
                             const std::string& pass = "playerpass") {
    return {{"mode", "new_user"}, {"log", "1"},    {"name", name},
            {"mail", mail},       {"pass1", pass}, {"pass2", pass},
            {"icon", std::to_string(icon)}};
  }

  void register_player(const std::string& name, int icon, const std::string& mail = "",
                       const std::string& pass = "playerpass") const {
    EXPECT_EQ(page(registration(name, icon, mail, pass)), error_page(u8"登録完了しました"));
  }

  std::string data() const { return read_file("data0001.cgi"); }
  void set_data(const std::string& image) const { write_file("data0001.cgi", image); }
  // Every count of wrong passwords forgotten, as the site owner's unlock does.
  void forget_tries() const {
    if (exists("tries0001.cgi")) remove("tries0001.cgi");
  }
};

}  // namespace account_test
