// Where the console's debug console writes on the PC.
#pragma once
#include <string>

// `where`: a file (appended to), "-" for stderr, "" for nowhere. Answers 0 or -1.
int debugHostOpen(const std::string& where);
