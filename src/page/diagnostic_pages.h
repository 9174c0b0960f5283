#pragma once
// The two pages for requests that name nothing known.

void environment_dump_page();  // the request carried no form field
void form_dump_page();         // the first field names no known mode
