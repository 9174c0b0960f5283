/*
 * Checks how a page template is cut into chunks, how placeholders are replaced within a chunk, and
 * what is printed when the template is empty or missing. The chunk and print_template tests call
 * the code in this process. The others write a template into a temporary site's files and run a
 * separate program, either the store probe, which takes the game, template and message from its
 * environment, or game.cgi itself. The chunk size ties the two levels together: a placeholder is
 * recognised only if it lies whole in one chunk.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "page/template.h"
#include "page/output.h"
#include "support/cgi_runner.h"

namespace {

std::vector<std::string> chunks_of(std::string_view text) {
  std::vector<std::string> chunks;
  for_each_chunk(text, [&](std::string_view c) { chunks.emplace_back(c); });
  return chunks;
}

TEST(TemplateChunks, AreLinesOrTheirPiecesOfAtMost1023Bytes) {
  using V = std::vector<std::string>;
  const std::string l1023(1023, 'a');
  EXPECT_EQ(chunks_of(""), V{});
  // A blank line is a chunk of its own, and the last line needs no line end.
  EXPECT_EQ(chunks_of("one\n\ntwo"), (V{"one\n", "\n", "two"}));
  // The line end counts towards the limit: 1022 letters and the line end just fit, while 1023
  // letters push it into a chunk of its own.
  EXPECT_EQ(chunks_of(std::string(1022, 'a') + "\nb"), (V{std::string(1022, 'a') + "\n", "b"}));
  EXPECT_EQ(chunks_of(l1023 + "\n"), (V{l1023, "\n"}));
  // 2501 bytes in all: two chunks of 1023 leave 455, which are 454 letters and the line end.
  EXPECT_EQ(chunks_of(std::string(2500, 'a') + "\n"),
            (V{l1023, l1023, std::string(454, 'a') + "\n"}));
}

// Runs show_template_page in its own process over `body` as o_error.html.
CgiResult show(const CgiSite& site, const std::string& body, const CgiEnv& extra = {}) {
  site.write_file("o_error.html", body);
  CgiEnv env = extra;  // first, so that its TZ wins
  for (const auto& kv : CgiEnv{{"PROBE", "page"}, {"GAME", "7"}, {"TEMPLATE", "o_error.html"},
                               {"MESSAGE", "<b>\xa4\xa2</b>"}, {"TZ", "UTC"}})
    env.push_back(kv);
  return site.run(env, {}, STORE_PROBE_PATH);
}

struct ScanCase {
  const char* rule;
  std::string tmpl;
  std::string page;
};

TEST(TemplatePage, FollowsEveryScanningRule) {
  const std::string msg = "<b>\xa4\xa2</b>";  // printed verbatim
  // With 1020 bytes before it, "{message}" is cut after "{me", so neither chunk holds a whole name
  // and the text stays as it is. With 1023 bytes before it, the placeholder opens the second chunk
  // and is replaced.
  const std::string x1020(1020, 'x'), x1023(1023, 'x');
  const ScanCase cases[] = {
      {"no braces, EUC-JP and line end kept", "\xa5\xb2\xa1\xbc\xa5\xe0 text\r\n", "\xa5\xb2\xa1\xbc\xa5\xe0 text\r\n"},
      {"each placeholder", "{reload}|{message}|{log}\n",
       "game.cgi?log=7|" + msg + "|<input type=\"hidden\" name=\"log\" value=\"7\">\n"},
      {"names compared exactly", "{ message}{message }{MESSAGE}{}\n", "{ message}{message }{MESSAGE}{}\n"},
      {"twice on a line", "{message}-{message}\n", msg + "-" + msg + "\n"},
      {"closing brace first", "} then {reload}\n", "} then game.cgi?log=7\n"},
      {"opening brace alone", "a { b\n", "a { b\n"},
      {"unknown names in braces", "{map}{ranking}\n", "{map}{ranking}\n"},
      {"the first closing brace ends the name", "{a{message}}\n", "{a{message}}\n"},
      {"script braces", "function f(){ return {x: 1}; }\n", "function f(){ return {x: 1}; }\n"},
      {"a placeholder over a chunk border", x1020 + "{message}\n", x1020 + "{message}\n"},
      {"a placeholder in a later chunk", x1023 + "{message}\n", x1023 + msg + "\n"},
      {"no line end at the end", "{reload}", "game.cgi?log=7"},
      {"empty template", "", ""},
  };
  CgiSite site;
  for (const ScanCase& c : cases) {
    CgiResult r = show(site, c.tmpl);
    EXPECT_EQ(r.out, c.page) << c.rule;
    EXPECT_EQ(r.status, 0) << c.rule;
  }
}

TEST(TemplatePage, StartTimeIsTheNextStartOfTheLoadedGame) {
  CgiSite site;
  std::string data(3788, '\0');
  const uint32_t next_start = 989659800;  // 2001-05-12 09:30 UTC, a Saturday
  // Stores the time with its lowest byte first, so bytes 312 to 315 become 152, 2, 253 and 58. The
  // rest of the image stays zero.
  for (int i = 0; i < 4; ++i) data[312 + i] = static_cast<char>(next_start >> (8 * i));
  site.write_file("data0007.cgi", data);
  CgiResult r = show(site, "start {start_time}\n", {{"LOAD", "1"}});
  EXPECT_EQ(r.out, "start 2001/05/12(Sat) 09:30\n");
  // In a TZ value the sign counts westward, so JST-9 is nine hours ahead of UTC and 09:30 becomes
  // 18:30.
  r = show(site, "start {start_time}\n", {{"LOAD", "1"}, {"TZ", "JST-9"}});
  EXPECT_EQ(r.out, "start 2001/05/12(Sat) 18:30\n");
}

TEST(TemplatePage, AMissingTemplateEndsWithItsName) {
  CgiSite site;
  // Runs the probe directly because show would create the template first.
  CgiResult r = site.run({{"PROBE", "page"}, {"GAME", "1"}, {"TEMPLATE", "o_error.html"}}, {},
                         STORE_PROBE_PATH);
  EXPECT_EQ(r.out, "Error : o_error.html : No such file or directory");
  EXPECT_EQ(r.status, 1);
}

// Through the program: a refusal's page comes after the CGI header alone.
TEST(TemplatePage, AnEmptyOrMissingResultPageThroughTheProgram) {
  CgiSite site;
  CgiResult missing = site.get("log=0");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "Content-type: text/html\n\nError : o_error.html : No such file or directory");
  site.write_file("o_error.html", "");
  CgiResult empty = site.get("log=0");
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "Content-type: text/html\n\n");
}

// Pages with their own placeholders pass a fill and may print the rest of
// each chunk themselves.
TEST(PrintTemplate, HandsUnknownNamesBackAndEachRestToThePage) {
  CgiSite site;
  site.write_file("o_test.html", "a{x}b{y}c\n{x}\n");
  std::vector<std::string> names, rests;
  testing::internal::CaptureStdout();
  print_template(
      site.path("o_test.html").c_str(), "test page",
      [&](std::string_view name) {
        names.emplace_back(name);
        // Returning false hands the name back: print_template then prints "{y}" unchanged, braces
        // included.
        if (name != "x") return false;
        out("X");
        return true;
      },
      [&](std::string_view rest) { rests.emplace_back(rest); });
  std::fflush(stdout);
  // The "c" and both line ends are missing here because the text after a chunk's last placeholder
  // goes to the second callback, which collects it and prints nothing.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "aXb{y}X");
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y", "x"}));
  EXPECT_EQ(rests, (std::vector<std::string>{"c\n", "\n"}));
}

}  // namespace
