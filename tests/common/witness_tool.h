// The PC's own tools as outside witnesses (mymcplus for memory cards): where
// to find them, running a command, reading a PC file whole.
#pragma once
#include <string>

// mymcplus-run from KX_MYMCPLUS or the shared tools beside the project; ""
// when it is not there.
std::string witness();
// Another tool beside it ("pfsshell-run", "hdl_dump-run"), or the path in the
// environment variable envName; "" when it is not there, or when
// KX_WITNESS_OFF is set.
std::string witnessTool(const std::string& name, const char* envName);

struct Ran {
  int status = -1;
  std::string output;  // stdout and stderr
};
Ran runTool(const std::string& command);

std::string readPc(const std::string& path);

// mymcplus check's "found N lost clusters" line (clusters no entry uses: what
// a stop between two writes may leave, never damage).
bool isLostClustersLine(const std::string& line);
