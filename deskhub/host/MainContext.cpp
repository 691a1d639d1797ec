/*
 * Turns the process command line into settings for the browser framework, and starts and stops
 * that framework. The constructor reads the start address and background colour once; the Fill
 * methods read their switches when called, so CefSettings is filled before it goes to
 * StartFramework. The base constructor registers the object behind Get and the base destructor
 * clears it again. The window manager exists between a successful StartFramework and
 * StopFramework.
 */
#include "MainContext.h"

#include <cef/cef_parser.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace client {
namespace {

MainContext* g_mainContext = nullptr;

const char kDefaultUrl[] = "about:blank";

}  // namespace

MainContext* MainContext::Get() {
  return g_mainContext;
}

MainContext::MainContext() {
  g_mainContext = this;
}

MainContext::~MainContext() {
  g_mainContext = nullptr;
}

MainContextImpl::MainContextImpl(CefRefPtr<CefCommandLine> commandLine,
                                 bool terminateWhenAllWindowsClosed)
    : command_line_(commandLine),
      terminate_when_all_windows_closed_(terminateWhenAllWindowsClosed),
      background_color_(CefColorSetARGB(255, 255, 255, 255)) {
  start_url_ = command_line_->GetSwitchValue("url").ToString();
  if (start_url_.empty()) start_url_ = kDefaultUrl;
  // The initialiser list has already set opaque white, so a missing switch leaves 0xFFFFFFFF.
  if (command_line_->HasSwitch("background-color"))
    CefParseCSSColor(command_line_->GetSwitchValue("background-color"), false, background_color_);
}

MainContextImpl::~MainContextImpl() = default;

// With /srv/app as the current folder this gives /srv/app/console.log; when the folder cannot be
// read, the bare relative name console.log.
std::string MainContextImpl::ConsoleLogFile() {
  return WorkingFolder() + "console.log";
}

std::string MainContextImpl::DownloadFilePath(const std::string& fileName) {
  // The user's documents folder; empty when there is no home folder.
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::string();
  return std::string(home) + "/Documents/" + fileName;
}

// The current folder of any length (a Linux path may pass 4,096 bytes); empty when it cannot
// be read.
std::string MainContextImpl::WorkingFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string() : folder.string() + "/";
}

void MainContextImpl::FillSettings(CefSettings& settings) {
  settings.multi_threaded_message_loop = command_line_->HasSwitch("multi-threaded-message-loop");
  // Assigned even without the switch, so an earlier cache_path is replaced by an empty one;
  // windowless rendering below is switched on but never off.
  settings.cache_path = command_line_->GetSwitchValue("cache-path");
  if (command_line_->HasSwitch("off-screen-rendering-enabled"))
    settings.windowless_rendering_enabled = 1;
  settings.background_color = background_color_;
}

void MainContextImpl::FillBrowserSettings(BrowserSettings& settings) {
  // Without the switch the caller's rate stays; atoi turns "30" into 30 and "abc" into 0.
  if (command_line_->HasSwitch("off-screen-frame-rate"))
    settings.windowless_frame_rate =
        std::atoi(command_line_->GetSwitchValue("off-screen-frame-rate").ToString().c_str());
}

void MainContextImpl::FillOffscreenSettings(OffscreenSettings& settings) {
  settings.transparentPainting = command_line_->HasSwitch("transparent-painting-enabled");
  settings.showUpdateRect = command_line_->HasSwitch("show-update-rect");
  settings.backgroundColor = background_color_;
}

bool MainContextImpl::StartFramework(const CefMainArgs& args, const CefSettings& settings,
                                     CefRefPtr<CefApp> application, void* windowsSandboxInfo) {
  // On failure no manager is made, so WindowManager stays null.
  if (!CefInitialize(args, settings, application, windowsSandboxInfo)) return false;
  root_window_manager_ = std::make_unique<RootWindowManager>(terminate_when_all_windows_closed_);
  initialized_ = true;
  return true;
}

void MainContextImpl::StopFramework() {
  // The manager may hold a shared request context, which has to be released before CefShutdown.
  root_window_manager_.reset();
  CefShutdown();
  shutdown_ = true;
}

}  // namespace client
