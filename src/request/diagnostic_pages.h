#pragma once
// The two pages for requests that name nothing known, and their frame.

void print_html_head(const char* title);  // CGI header and head, once per process
void print_html_tail();
void environment_dump_page();  // the request carried no form field
void form_dump_page();         // the first field names no known mode
