// The pictures of the screens in README and docs/ are what the program draws
// today: the demo script on a fresh sample console gives the same pictures,
// pixel for pixel, and no documented picture is missing from the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "run_fixture.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> pngNames(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".png") names.insert(e.path().filename().string());
  return names;
}

TEST(DocumentedScreens, DemoScriptDrawsEveryDocumentedPicture) {
  const std::string docs = std::string(KX_SOURCE_DIR) + "/docs/screens";
  ASSERT_TRUE(fs::is_directory(docs));
  const std::string console = e2e::makeConsole("screens");
  const std::string work = e2e::tempDir("screens-out");
  e2e::runKestrelux(console, e2e::readFile(std::string(KX_SOURCE_DIR) + "/share/demo.script"), "", work);

  const std::set<std::string> documented = pngNames(docs);
  ASSERT_FALSE(documented.empty());
  EXPECT_EQ(pngNames(work), documented) << "make screenshots brings docs/screens up to date";
  for (const std::string& name : documented) {
    const e2e::Picture want = e2e::readPng(docs + "/" + name);
    const e2e::Picture got = e2e::readPng(work + "/" + name);
    ASSERT_GT(want.width, 0) << name;
    ASSERT_EQ(got.width, want.width) << name;
    ASSERT_EQ(got.height, want.height) << name;
    size_t differ = 0;
    for (size_t i = 0; i < want.pixels.size(); ++i) differ += got.pixels[i] != want.pixels[i];
    EXPECT_EQ(differ, 0u) << name << " differs from what the program draws now (make screenshots)";
  }
}

}  // namespace
