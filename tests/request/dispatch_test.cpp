// What main answers: the two diagnostic pages, byte for byte, for requests
// that carry no field or name no known mode, and each handler of its table.

#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "store/game_state.h"
#include "store/layout.h"
#include "support/cgi_runner.h"
#include "support/diagnostic_page.h"
#include "support/game_image.h"
#include "support/japanese_text.h"

namespace {

const std::string BAD_PARAMETERS = euc(u8"パラメータが不正です。");

// The names as a client must read them, spelled out here and not taken from
// the program's own list: a wrong, missing or reordered name there would
// otherwise change the expected page along with the page.
const char* const LISTED[] = {
    "REMOTE_HOST",     "REMOTE_ADDR",          "REMOTE_PORT",          "HTTP_USER_AGENT",
    "HTTP_REFERER",    "HTTP_ACCEPT",          "HTTP_CONNECTION",      "HTTP_ACCEPT_LANGUAGE",
    "HTTP_ACCEPT_ENCODING", "HTTP_HOST",       "HTTP_X_FORWARDED_FOR", "PROXY_CONNECTION",
    "HTTP_VIA",        "HTTP_CONNECTION",      "HTTP_CACHE_CONTROL",   "HTTP_COOKIE",
};

// The environment page as it must read for `env`, whose values need no escaping.
std::string environment_page(const CgiEnv& env) {
  std::string page = DIAGNOSTIC_HEAD + BAD_PARAMETERS + "<p>\n";
  for (const char* name : LISTED) {
    // A variable that is set but empty shows as nothing after the colon; only one that is absent
    // from env shows as (NULL). HTTP_CONNECTION is listed twice and finds the same value both
    // times.
    std::string value = "(NULL)";
    for (const auto& [k, v] : env)
      if (k == name) value = v;
    page += "<br> " + std::string(name) + " : " + value;
  }
  return page + DIAGNOSTIC_TAIL;
}

// The env is given as it stands, without a method or length filled in, so a case can leave either
// out. The body is what the program could read from its input, even where it must not.
struct NoFieldCase {
  const char* what;
  CgiEnv env;
  std::string body;
};

TEST(Dispatch, RequestsWithoutAFieldGetTheEnvironmentPage) {
  // One byte more than the longest body that is read; PostBodyLengthsFromOneTo8191AreRead covers
  // the other side of that border.
  const std::string long_body = "v=" + std::string(8190, 'a');  // 8192 bytes
  // Most bodies and queries here would give a field if they were read, so the environment page
  // shows that they were not. The length 4294967299 is 2^32 + 3: cut to 32 bits it would be 3 and
  // "a=1" would be read. In the last case "%3D" becomes '=' only after splitting, so the query
  // holds no field at all.
  const NoFieldCase cases[] = {
      {"no method", {{"REMOTE_ADDR", "192.0.2.1"}}, "a=1"},
      {"unknown method", {{"REQUEST_METHOD", "PUT"}, {"CONTENT_LENGTH", "3"}, {"QUERY_STRING", "a=1"}},
       "a=1"},
      {"lower-case post", {{"REQUEST_METHOD", "post"}, {"CONTENT_LENGTH", "3"}}, "a=1"},
      {"lower-case get", {{"REQUEST_METHOD", "get"}, {"QUERY_STRING", "a=1"}}, ""},
      {"HEAD", {{"REQUEST_METHOD", "HEAD"}, {"QUERY_STRING", "a=1"}}, ""},
      {"post without length", {{"REQUEST_METHOD", "POST"}, {"QUERY_STRING", "a=1"}}, "a=1"},
      {"post of length 0", {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "0"}}, "a=1"},
      {"post of length 8192", {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "8192"}}, long_body},
      {"negative length", {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "-3"}}, "a=1"},
      {"length without digits", {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "abc"}}, "a=1"},
      {"length beyond 32 bits", {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "4294967299"}}, "a=1"},
      {"post body without =", {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "3"}}, "log"},
      {"get without query", {{"REQUEST_METHOD", "GET"}}, ""},
      {"empty query", {{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", ""}}, ""},
      {"log without =", {{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", "log"}}, ""},
      {"escaped = does not count", {{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", "mode%3Dgame&x"}}, ""},
  };
  CgiSite site;
  for (const NoFieldCase& c : cases) {
    CgiResult r = site.run(c.env, c.body);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, environment_page(c.env)) << c.what;
  }
}

// A body that is not the form is read to its end before the page, up to
// 1 MiB, so that the web server's write of it never breaks; the page is the
// one the request gets anyway. A larger body is left unread, and a body
// that does not come holds the page for a bounded time only.
TEST(Dispatch, ABodyThatIsNotTheFormIsReadBeforeTheAnswer) {
  const std::size_t MIB = 1 << 20;
  struct Case {
    const char* what;
    CgiEnv env;
    std::size_t body_size;
    bool read;
  };
  const auto post = [](std::size_t declared) {
    return CgiEnv{{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", std::to_string(declared)}};
  };
  const Case cases[] = {
      {"a post of 8192 bytes", post(8192), 8192, true},
      {"a post of 200 KiB", post(200 << 10), 200 << 10, true},
      {"a post of 1 MiB", post(MIB), MIB, true},
      {"a post of 1 MiB and 1 byte", post(MIB + 1), MIB + 1, false},
      {"a put", {{"REQUEST_METHOD", "PUT"}, {"CONTENT_LENGTH", "3"}}, 3, true},
      {"a length that is no number", {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "9000x"}}, 9000, false},
  };
  CgiSite site;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t unread = 0;
    const CgiResult r = site.run_reading_file(c.env, std::string(c.body_size, 'a'), game_cgi_path(), &unread);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, environment_page(c.env));
    EXPECT_EQ(unread, c.read ? 0 : c.body_size);
  }
  // Declared, and never sent: the page comes all the same, long before the
  // server's own time-out.
  int in_fd = -1;
  const CgiEnv env = post(100000);
  CgiProcess p = site.start_holding_input(env, game_cgi_path(), &in_fd);
  const CgiResult r = finish(p, 10000);
  ::close(in_fd);
  EXPECT_EQ(r.out, environment_page(env));
}

TEST(Dispatch, EnvironmentPageListsSixteenEntriesWithConnectionTwice) {
  CgiEnv env = {{"REQUEST_METHOD", "GET"}};
  // Each value carries its variable's own name, so a value printed beside the wrong name shows up
  // in the comparison.
  for (const char* name : LISTED) env.emplace_back(name, std::string("v-") + name);
  CgiSite site;
  CgiResult r = site.run(env);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, environment_page(env));
  // The expected page is built from LISTED, so a slip in that list could hide there. These checks
  // look at the page alone: the number of entries, and what follows each of the two
  // HTTP_CONNECTION lines.
  std::string body = page_body(r);
  std::size_t entries = 0;
  for (std::size_t at = body.find("<br> "); at != std::string::npos; at = body.find("<br> ", at + 1))
    ++entries;
  EXPECT_EQ(entries, 16u);
  EXPECT_NE(body.find("<br> HTTP_CONNECTION : v-HTTP_CONNECTION<br> HTTP_ACCEPT_LANGUAGE"),
            std::string::npos);
  EXPECT_NE(body.find("<br> HTTP_CONNECTION : v-HTTP_CONNECTION<br> HTTP_CACHE_CONTROL"),
            std::string::npos);
}

TEST(Dispatch, EnvironmentPageEscapesWhatTheClientSent) {
  CgiEnv env = {{"REQUEST_METHOD", "GET"},
                {"HTTP_USER_AGENT", "<script>alert('x')</script>"},
                {"HTTP_REFERER", "http://e.example/?a=1&b=\"2\""},
                {"HTTP_COOKIE", ""}};
  CgiSite site;
  std::string page = site.run(env).out;
  CgiEnv escaped = env;
  // environment_page inserts values as they are, so the expected page is built from a copy holding
  // the escaped text. The indexes follow the order of env above: 1 is the user agent, 2 the
  // referer.
  escaped[1].second = "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;";
  escaped[2].second = "http://e.example/?a=1&amp;b=&quot;2&quot;";
  EXPECT_EQ(page, environment_page(escaped));
}

TEST(Dispatch, FirstFieldOtherThanLogOrModeGetsTheFormDump) {
  CgiSite site;
  // Both later fields would be valid as a first field, yet they are merely listed, in the order
  // they were sent.
  CgiResult r = site.get("x=1&mode=game&log=3");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, form_dump("[x] = [1]<BR>\n[mode] = [game]<BR>\n[log] = [3]<BR>\n"));
}

TEST(Dispatch, ModeValuesCompareExactly) {
  // Wrong case, added blanks, a shortened and a lengthened name, and the empty value: a comparison
  // that ignores case, trims or looks at a prefix would accept one of these.
  const char* const unknown[] = {"Game", "GAME", "game ", " game", "gam", "games", "", "rq_pas"};
  CgiSite site;
  for (const char* value : unknown) {
    CgiResult r = site.get(std::string("mode=") + value + "&x=%41");
    EXPECT_EQ(r.status, 0) << value;
    EXPECT_EQ(r.out, form_dump("[mode] = [" + std::string(value) + "]<BR>\n[x] = [A]<BR>\n")) << value;
  }
}

TEST(Dispatch, FieldNamesCompareAfterDecoding) {
  // "%4Dode" decodes to "Mode", which is not "mode"; "Log" is not "log".
  CgiSite site;
  EXPECT_EQ(site.get("%4Dode=game").out, form_dump("[Mode] = [game]<BR>\n"));
  EXPECT_EQ(site.get("Log=1").out, form_dump("[Log] = [1]<BR>\n"));
}

TEST(Dispatch, FormDumpEscapesNamesAndValues) {
  CgiSite site;
  // The special characters arrive as escapes, so they exist only after decoding. The dump must
  // therefore escape the decoded text, in names as well as in values.
  CgiResult r = site.get("%3Cb%3E=%22%26%27%3E&mode=%3Cscript%3E");
  EXPECT_EQ(r.out, form_dump("[&lt;b&gt;] = [&quot;&amp;&#39;&gt;]<BR>\n"
                             "[mode] = [&lt;script&gt;]<BR>\n"));
}

TEST(Dispatch, PostBodyLengthsFromOneTo8191AreRead) {
  CgiSite site;
  // The shortest body that holds a field: a lone '=' gives one with an empty name and an empty
  // value.
  EXPECT_EQ(site.post("=").out, form_dump("[] = []<BR>\n"));
  // With the two bytes of "v=" this makes 8191, the longest body that is read.
  const std::string value(8189, 'q');
  CgiResult r = site.post("v=" + value);  // 8191 bytes
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, form_dump("[v] = [" + value + "]<BR>\n"));
}

TEST(Dispatch, PostLengthIsReadLikeStrtol) {
  CgiSite site;
  // Leading blanks and the plus sign are accepted and reading stops at the 'x', which gives 3. Of
  // the seven bytes sent, just "a=1" is taken.
  CgiEnv env = {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "  +3xyz"}};
  EXPECT_EQ(site.run(env, "a=1&b=2").out, form_dump("[a] = [1]<BR>\n"));
}

TEST(Dispatch, BodyShorterThanDeclaredGivesWhatArrived) {
  CgiSite site;
  // Seven bytes are sent where 8191 are declared; the end of the input must end the reading
  // without losing what came before.
  CgiEnv env = {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "8191"}};
  EXPECT_EQ(site.run(env, "a=1&b=2").out, form_dump("[a] = [1]<BR>\n[b] = [2]<BR>\n"));
  // Only the declared length is read.
  env[1].second = "5";
  // Five bytes are "a=1&b", and a "b" without its '=' is not a field.
  EXPECT_EQ(site.run(env, "a=1&b=2").out, form_dump("[a] = [1]<BR>\n"));
}

TEST(Dispatch, BodyArrivingInPiecesIsReadWhole) {
  CgiSite site;
  const std::string first = "a=1&b=" + std::string(4000, 'x');
  const std::string second = "&c=3";
  // The declared length covers both pieces, 4006 and 4 bytes. A program that took the first piece
  // for the whole body would lose the field c.
  CgiEnv env = {{"REQUEST_METHOD", "POST"},
                {"CONTENT_LENGTH", std::to_string(first.size() + second.size())}};
  CgiResult r = site.run_piecewise(env, {first, second});
  EXPECT_EQ(r.out, form_dump("[a] = [1]<BR>\n[b] = [" + std::string(4000, 'x') +
                             "]<BR>\n[c] = [3]<BR>\n"));
}

TEST(Dispatch, LongQueryWithThousandsOfFields) {
  // Close to the largest single environment string that execve passes on.
  std::string query, lines;
  // Even numbers end in an unfinished escape, "%4" right before the '&'. It must stay as text and
  // must not swallow the separator, or the next field would be lost. Odd numbers carry the whole
  // escape "%41" and give "A".
  for (int i = 0; i < 12000; ++i) {
    std::string n = std::to_string(i);
    query += "f" + n + "=%" + (i % 2 ? "41" : "4") + "&";
    lines += "[f" + n + "] = [" + (i % 2 ? "A" : "%4") + "]<BR>\n";
  }
  query += "end=%";
  lines += "[end] = [%]<BR>\n";
  // The query comes to 114895 bytes. Linux limits a single environment string to 128 KiB, and a
  // longer one would make the start of the program fail instead of testing it.
  ASSERT_LT(query.size(), 128u * 1024);
  CgiSite site;
  CgiResult r = site.get(query);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, form_dump(lines));
}

// Game 3, whose first start lies a day ahead (so a view changes nothing),
// with the administrator's password "adminpass" and no players.
void write_game_3(const CgiSite& site) {
  // The game state is global to the test process, so whatever an earlier test left in it has to go
  // before the image is built.
  reset_game_state();
  const auto start = static_cast<int32_t>(std::time(nullptr) + 86400);
  game_header.start_time = game_header.next_start = start;
  // A day before the start, which is the present moment.
  game_header.last_update = start - 86400;
  game_header.turn_seconds = 600;
  game_header.end_seconds = 3600;
  game_header.restart_seconds = 86400;
  game_header.state = STATE_CREATED;
  set_field_text(player_table[0].name, "Administrator");
  // The password is stored XORed byte by byte with the test key. The loop leaves out the closing
  // NUL, so the bytes after the ninth stay as the reset left them. The admin_s case below gets in
  // with this password.
  const char pass[] = "adminpass";
  for (std::size_t i = 0; i < sizeof pass - 1; ++i)
    player_table[0].password[i] = static_cast<char>(pass[i] ^ CgiSite::TEST_KEY[i]);
  // Comes last because the image is taken from the global state filled in above.
  site.write_file("data0003.cgi", game_image());
}

struct HandlerCase {
  const char* query;
  std::string page;  // after the CGI header
};

// Each mode reaches its own handler, told apart by a page or refusal that
// only that handler gives; only the first field decides, on decoded text.
TEST(Dispatch, EachModeReachesItsOwnHandler) {
  CgiSite site;
  site.write_conf();
  write_game_3(site);
  // Each template starts with its own word, so the printed page tells which template a handler
  // chose, and the placeholder shows that it was filled for game 3.
  site.write_file("o_error.html", "error:{message}\n");
  site.write_file("o_error2.html", "error2:{message}\n");
  site.write_file("o_view.html", "view:{reload}\n");
  site.write_file("o_user_s.html", "user_s:{log}\n");
  site.write_file("o_admin_s.html", "admin_s:{log}\n");
  site.write_file("o_rq_pass.html", "rq_pass:{log}\n");
  const std::string log3 = "<input type=\"hidden\" name=\"log\" value=\"3\">\n";
  const std::string footer = "<p align=\"right\"><a href=\"./\" target=\"_blank\">game.cgi</a></p>\n";
  // The first row has log before mode and gets the view, while "mode=game&log=3" reaches the
  // handler that asks for a name. "%67ame" must act like "game", since the value is compared after
  // decoding. The refused modes share one template and are told apart by their messages.
  const HandlerCase cases[] = {
      {"log=3&mode=game", "view:game.cgi?log=3\n" + footer},
      {"log=0", "error:" + euc(u8"パラメータが不正です。") + "\n"},
      {"mode=game&log=3", "error2:" + euc(u8"名前を入力してください") + "\n"},
      {"mode=%67ame&log=3", "error2:" + euc(u8"名前を入力してください") + "\n"},
      {"mode=create", "error2:" + euc(u8"パスワードは４〜１６文字にしてください") + "\n"},
      {"mode=edit&log=3&pass=wrong", "error2:" + euc(u8"管理人のパスワードが違います。") + "\n"},
      {"mode=new_user&log=3&name=%3Cb%3E", "error2:" + euc(u8"名前にタグは使えません") + "\n"},
      {"mode=user_s&log=3", "user_s:" + log3},
      {"mode=admin_s&log=3&admin_pass=adminpass", "admin_s:" + log3},
      {"mode=rq_pass_s&log=3", "rq_pass:" + log3},
      {"mode=rq_pass&log=3&name=nobody&mail=a%40b.jp",
       "error2:" + euc(u8"未登録のユーザー名です。") + "\n"},
  };
  // All cases run against this one site, so a write by any of them shows in the comparison after
  // the loop.
  const std::string before = site.read_file("data0003.cgi");
  for (const HandlerCase& c : cases) {
    CgiResult r = site.get(c.query);
    EXPECT_EQ(r.status, 0) << c.query;
    EXPECT_EQ(page_body(r), c.page) << c.query;
  }
  // The wrong password of "edit" is counted, in the administrator's slot;
  // nothing else is written.
  std::string after = site.read_file("data0003.cgi");
  // The administrator has slot 0, directly after the header, so no slot offset is added. The four
  // bytes are set back to the zeros they held before the wrong password, and the rest of the file
  // must then match.
  after.replace(layout::HEADER_SIZE + layout::WRONG_PASSWORDS_UNTIL, 4, 4, '\0');
  EXPECT_EQ(after, before);
  // The refused "mode=create" must not leave a new game file behind.
  EXPECT_FALSE(site.exists("data0001.cgi"));
}

}  // namespace
