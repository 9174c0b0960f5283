// The form limits that the site's pages restate (maxlength, minlength and
// the byte counters' data-bytes and data-min-bytes) against store/layout.h,
// the one place that sets them: a page that states another number lets a
// player type what the program then refuses, or stops one short.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "store/layout.h"

namespace {

// An empty least means that the layout sets no minimum for the field; a page that states one for
// it anyway fails the test.
struct Limits {
  std::size_t most;
  std::optional<std::size_t> least;
};

// By the form field's name.
const std::map<std::string, Limits> FIELD_LIMITS = {
    {"name", {layout::NAME_LIMIT, std::nullopt}},
    {"mail", {layout::MAIL_LIMIT, layout::MAIL_MIN_LENGTH}},
    {"hp", {layout::HP_LIMIT, std::nullopt}},
    {"coment", {layout::COMMENT_LIMIT, std::nullopt}},
    {"pass", {layout::PASSWORD_LIMIT, layout::PASSWORD_MIN}},
    {"pass1", {layout::PASSWORD_LIMIT, layout::PASSWORD_MIN}},
    {"pass2", {layout::PASSWORD_LIMIT, layout::PASSWORD_MIN}},
    {"new_pass1", {layout::PASSWORD_LIMIT, layout::PASSWORD_MIN}},
    {"new_pass2", {layout::PASSWORD_LIMIT, layout::PASSWORD_MIN}},
    {"admin_pass", {layout::PASSWORD_LIMIT, layout::PASSWORD_MIN}},
};

// An attribute in neither set is skipped by the test, so a new kind of limit attribute goes
// unchecked until its name is added to one of them.
const std::set<std::string> MOST_ATTRIBUTES = {"maxlength", "data-bytes"};
const std::set<std::string> LEAST_ATTRIBUTES = {"minlength", "data-min-bytes"};

using Attributes = std::map<std::string, std::string>;

// The attributes of the tag that starts at text[at] (a '<'); `at` ends past it.
Attributes read_tag(const std::string& text, std::size_t& at) {
  Attributes attributes;
  // Steps over the tag's own name to the first blank or '>'. A tag without attributes, an end tag
  // for example, stops at its '>' and gives an empty map.
  std::size_t i = text.find_first_of(" \t\r\n>", at);
  while (i < text.size() && text[i] != '>') {
    i = text.find_first_not_of(" \t\r\n/", i);
    if (i == std::string::npos || text[i] == '>') break;
    const std::size_t name_end = text.find_first_of(" \t\r\n=>", i);
    std::string name = text.substr(i, name_end - i), value;
    i = name_end;
    if (i < text.size() && text[i] == '=') {
      ++i;
      if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
        // A quoted value ends at the same kind of quote that opened it, so blanks, a '>' or the
        // other quote inside it belong to the value.
        const std::size_t close = text.find(text[i], i + 1);
        value = text.substr(i + 1, close - i - 1);
        i = close + 1;
      } else {
        const std::size_t end = text.find_first_of(" \t\r\n>", i);
        value = text.substr(i, end - i);
        i = end;
      }
    }
    attributes[name] = value;
  }
  // This is the position of the closing '>', or npos where the text ran out; the search for the
  // next '<' in tags_of can go on from either.
  at = i;
  return attributes;
}

std::vector<Attributes> tags_of(const std::filesystem::path& page) {
  std::ifstream in(page, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  std::vector<Attributes> tags;
  for (std::size_t at = text.find('<'); at < text.size(); at = text.find('<', at)) {
    tags.push_back(read_tag(text, at));
  }
  return tags;
}

TEST(SiteLimits, EveryPageStatesTheLayoutsLimits) {
  std::set<std::string> seen;
  for (const auto& entry : std::filesystem::directory_iterator(SITE_DIR)) {
    if (entry.path().extension() != ".html") continue;
    const std::string page = entry.path().filename().string();
    for (const Attributes& tag : tags_of(entry.path())) {
      for (const auto& [attribute, value] : tag) {
        const bool most = MOST_ATTRIBUTES.count(attribute) > 0;
        if (!most && LEAST_ATTRIBUTES.count(attribute) == 0) continue;
        const auto name = tag.find("name");
        // A limit on a tag without a name is looked up as the empty string, which the table does
        // not hold, so it is reported and not passed over.
        const std::string field = name == tag.end() ? "" : name->second;
        const auto limits = FIELD_LIMITS.find(field);
        if (limits == FIELD_LIMITS.end()) {
          ADD_FAILURE() << page << ": " << attribute << " on a field without a limit: " << field;
          continue;
        }
        // Both branches become an optional. The table gives each field a maximum, so only a stated
        // minimum can come out empty here.
        const std::optional<std::size_t> expected = most ? limits->second.most : limits->second.least;
        if (!expected) {
          ADD_FAILURE() << page << ": " << field << " has no least length, the page states " << value;
          continue;
        }
        // Compared as text: where the limit is 16 the page must state exactly 16, and 016 or a
        // trailing blank fails.
        EXPECT_EQ(value, std::to_string(*expected)) << page << ": " << field << " " << attribute;
        // Counts the field as found even when its number was wrong, since the check after the
        // loops asks whether the reader saw a limit at all.
        seen.insert(field);
      }
    }
  }
  // A reader that found nothing would pass: the site's forms hold these.
  for (const char* field : {"name", "mail", "hp", "coment", "pass", "pass1", "new_pass1"})
    EXPECT_EQ(seen.count(field), 1u) << "no limit found for " << field;
}

}  // namespace
