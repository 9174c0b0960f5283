#pragma once
// The frame of the two pages game.cgi answers when a request names nothing
// it knows, as a client receives it: CGI header, head with an empty title,
// and tail.

#include <string>

inline const std::string DIAGNOSTIC_HEAD =
    "Content-type: text/html\n\n<html>\n<head>\n<title></title>\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">\n"
    "</head>\n<body bgcolor=\"#FFFFFF\" text=\"#000000\">\n";
inline const std::string DIAGNOSTIC_TAIL = "</body>\n</html>\n";

// The form dump page with `lines`, the fields' lines as printed.
inline std::string form_dump(const std::string& lines) {
  return DIAGNOSTIC_HEAD + "<p>=== FORM VARIABLES ===<p>" + lines + DIAGNOSTIC_TAIL;
}
