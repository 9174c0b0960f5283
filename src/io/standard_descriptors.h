#pragma once
// Standard input, output and error as the program needs them before it
// opens any file.

// A server may start a program with one of descriptors 0, 1 and 2 closed:
// the next file opened would take it, and a page or an error line would
// then be written into a data file. Each closed one is opened on
// /dev/null. False when one stays closed, and the program must then open
// no file.
bool open_standard_descriptors();
