#pragma once
// Escaping by context. Both contexts escape the same five characters today;
// the names say where the text goes.

#include <string>
#include <string_view>

std::string html_txt(std::string_view text);   // element content
std::string html_attr(std::string_view text);  // inside a quoted attribute value
