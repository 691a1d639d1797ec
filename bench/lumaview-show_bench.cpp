// lumaview beside feh: a 6000 x 4000 JPEG from the start of the program until the picture is on
// the screen, in interleaved pairs on one virtual X display.
//
// "On the screen" is judged from outside the same way for both: the bench watches the root
// window for the program's window to be mapped, then reads the pixel at the window's centre
// every millisecond until it shows the picture's red centre. The picture is made once per run
// by ImageMagick (a noisy gradient with a red rectangle over its middle half). feh against
// itself is the control; the load average is printed beside the ratios.
//
//   build/bench/bench/lumaview-show_bench [pairs]
// Without a DISPLAY it runs itself again under scripts/with-xvfb (a 1280 x 1024 screen of its
// own, which only this run's clients may use).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ProcessPairs.h"
#include "QuietProcess.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultPairs = 7;
constexpr double kTimeoutSeconds = 30;

bool Shell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// The picture, made once per run.
fs::path MakePicture(const fs::path& folder) {
  fs::create_directories(folder);
  const fs::path picture = folder / "photo.jpg";
  if (!Shell("convert -size 6000x4000 gradient:navy-gold -fill 'rgb(230,20,20)' -draw "
             "'rectangle 1500,1000 4500,3000' -attenuate 0.3 +noise Gaussian -quality 90 '" +
             picture.string() + "'"))
    return {};
  return picture;
}

bool IsPictureRed(Display* display, Window root, int x, int y) {
  XImage* pixel = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!pixel) return false;
  const unsigned long value = XGetPixel(pixel, 0, 0);
  XDestroyImage(pixel);
  const unsigned red = (value >> 16) & 0xFF, green = (value >> 8) & 0xFF, blue = value & 0xFF;
  return red > 150 && green < 120 && blue < 120;
}

// Seconds from the start of the program until its window shows the picture's centre; -1 on a
// failure or after the time limit. The program is stopped afterwards.
double SecondsUntilShown(Display* display, const std::vector<std::string>& command) {
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, True);  // drop what earlier programs left
  const auto start = Clock::now();
  const pid_t child = benchprocess::StartQuietly(command);
  if (child < 0) return -1;
  double seconds = -1;
  Window window = 0;
  int centreX = 0, centreY = 0;
  while (std::chrono::duration<double>(Clock::now() - start).count() < kTimeoutSeconds) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != MapNotify) continue;
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display, event.xmap.window, &attributes) ||
          attributes.width < 200 || attributes.height < 200)
        continue;
      window = event.xmap.window;
      centreX = attributes.x + attributes.width / 2;
      centreY = attributes.y + attributes.height / 2;
    }
    if (window && IsPictureRed(display, root, centreX, centreY)) {
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  XSelectInput(display, root, NoEventMask);
  return seconds;
}

// Interleaved pairs of two programs (the order swapped every pair); false, after saying which,
// when one did not show the picture.
bool Pairs(Display* display, const std::vector<std::string>& a, const std::vector<std::string>& b,
           int pairs, benchprocess::Series* series) {
  for (int i = 0; i < pairs; ++i) {
    double x = -1, y = -1;
    if (i % 2 == 0) x = SecondsUntilShown(display, a);
    y = SecondsUntilShown(display, b);
    if (i % 2 != 0) x = SecondsUntilShown(display, a);
    if (x < 0 || y < 0) {
      std::fprintf(stderr, "lumaview-show_bench: %s did not show the picture\n",
                   (x < 0 ? a : b).front().c_str());
      return false;
    }
    series->Add(x, y);
  }
  return true;
}

// This program again on a virtual display of its own; returns only when that cannot start.
int RunUnderXvfb(int argc, char** argv) {
  std::vector<char*> command = {const_cast<char*>(KEL_WITH_XVFB)};
  for (int i = 0; i < argc; ++i) command.push_back(argv[i]);
  command.push_back(nullptr);
  execv(command[0], command.data());
  std::perror("lumaview-show_bench: " KEL_WITH_XVFB);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) return RunUnderXvfb(argc, argv);
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultPairs;
  const fs::path folder = fs::temp_directory_path() / ("lumaview-bench-" + std::to_string(getpid()));
  const fs::path picture = MakePicture(folder);
  Display* display = XOpenDisplay(nullptr);
  if (picture.empty() || !display) {
    std::fprintf(stderr, "lumaview-show_bench: no picture or no display\n");
    return 1;
  }
  // lumaview keeps its settings under HOME: a fresh one, as on a first start.
  setenv("HOME", folder.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  const std::vector<std::string> ours = {LUMAVIEW_PROGRAM, picture.string()};
  const std::vector<std::string> feh = {"feh", "--scale-down", picture.string()};

  // One unmeasured run of each puts the picture and both programs in the page cache.
  SecondsUntilShown(display, ours);
  SecondsUntilShown(display, feh);
  benchprocess::Series pair, control;
  const double loadBefore = benchprocess::LoadAverage();
  const bool ok = Pairs(display, ours, feh, pairs, &pair) &&
                  Pairs(display, feh, feh, pairs, &control);
  if (ok)
    std::printf(
        "6000 x 4000 JPEG until shown, %d pairs: lumaview %.0f ms, feh %.0f ms; lumaview / feh "
        "%s; feh / feh %s; load %.1f-%.1f\n",
        pairs, 1000 * pairtiming::Median(pair.first), 1000 * pairtiming::Median(pair.second),
        pair.Ratio().c_str(), control.Ratio().c_str(), loadBefore, benchprocess::LoadAverage());
  XCloseDisplay(display);
  fs::remove_all(folder);
  return ok ? 0 : 1;
}
