#include "host/MainContext.h"

#include <cef/cef_command_line.h>

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The working folder and the console log beside it are read whole at any length: a folder
// deeper than Windows' 260 characters is a folder like any other here.
TEST(MainContext, TheWorkingFolderIsReadWholeAtAnyLength) {
  kel_test::TempFolder scratch("kel-main-context");
  fs::path deep = scratch.Path();
  while (deep.string().size() < 600) deep /= std::string(60, 'd');
  fs::create_directories(deep);
  deep = fs::canonical(deep);
  const fs::path before = fs::current_path();
  fs::current_path(deep);
  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
  commandLine->InitFromString("host");
  std::string folder, log;
  {
    client::MainContextImpl context(commandLine, false);
    folder = context.WorkingFolder();
    log = context.ConsoleLogFile();
  }
  fs::current_path(before);
  EXPECT_EQ(folder, deep.string() + "/");
  EXPECT_EQ(log, deep.string() + "/console.log");
}

}  // namespace
