// Short media clips made with Debian's ffmpeg for the player tests, ffprobe's reading of a
// clip, and a wait that keeps the Qt event loop turning.
#pragma once

#include <kel_test/RunCommand.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace kel_test {

struct MediaClips {
  std::filesystem::path video;    // 8 s, 160x120 test picture with a 440 Hz tone, MP4
  std::filesystem::path audio;    // 1.5 s tone, WAV
  std::filesystem::path damaged;  // the video clip cut after its first 2000 bytes
  std::filesystem::path empty;    // zero bytes, MP4 name
  bool made = false;
};

// Makes the clips in the folder; `made` is false when ffmpeg failed.
inline MediaClips MakeMediaClips(const std::filesystem::path& folder) {
  MediaClips clips;
  clips.video = folder / "clip.mp4";
  clips.audio = folder / "tone.wav";
  clips.damaged = folder / "damaged.mp4";
  clips.empty = folder / "empty.mp4";
  const std::string quiet = "ffmpeg -hide_banner -loglevel error -y ";
  const bool video =
      RunCommand(quiet + "-f lavfi -i testsrc=duration=8:size=160x120:rate=25 "
                         "-f lavfi -i sine=frequency=440:duration=8 -c:v mpeg4 -c:a aac "
                         "-shortest '" + clips.video.string() + "' 2>&1").exitCode == 0;
  const bool audio = RunCommand(quiet + "-f lavfi -i sine=frequency=440:duration=1.5 '" +
                                clips.audio.string() + "' 2>&1").exitCode == 0;
  // Cut, not made up: libVLC 3's HDS probe reads past a first block that holds no zero byte
  // (AddressSanitizer reports it), and a cut clip is the damage players meet.
  std::ifstream whole(clips.video, std::ios::binary);
  std::string head(2000, '\0');
  whole.read(head.data(), std::streamsize(head.size()));
  std::ofstream(clips.damaged, std::ios::binary).write(head.data(), whole.gcount());
  std::ofstream(clips.empty, std::ios::binary);
  clips.made = video && audio;
  return clips;
}

// libVLC's arguments for tests that wait for a picture: no sound card, every decoded picture
// shown however late, and the stand-in subtitle renderer. On a busy machine the decoder's first
// outputs (each of which made the real renderer read every font) took longer than a short clip
// plays, and the pictures that followed came late and were dropped, so none reached the test.
inline constexpr char kVlcPictureTestArgs[] =
    "--aout=adummy --vout=vdummy --no-drop-late-frames --text-renderer=tdummy";

// ffprobe's duration of the file in milliseconds; -1 when it reads none.
inline long long ProbeDurationMs(const std::filesystem::path& file) {
  const CommandResult result = RunCommand(
      "ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" +
      file.string() + "' 2>/dev/null");
  double seconds = 0;
  const char* end = result.output.data() + result.output.size();
  if (result.exitCode != 0 || std::from_chars(result.output.data(), end, seconds).ec != std::errc())
    return -1;
  return static_cast<long long>(seconds * 1000);
}

// Turns the event loop until the condition holds or the time is up; answers the condition.
// The time only ends a wait that would never end; it is generous because a sanitizer build on
// a busy machine took 20 s to show a clip's first picture.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 120000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

}  // namespace kel_test
