// Temporary folders for tests, under the build folder so that nothing
// outside the project is touched.
#pragma once
#include <string>

// A new empty folder KX_BINARY_DIR/test-tmp/<tag>-XXXXXX; "" when it cannot
// be made.
std::string makeTempFolder(const std::string& tag);
