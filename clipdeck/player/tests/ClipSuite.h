// The clips a player test suite shares and the media library it plays them with: made once
// per suite with the libVLC outputs it names, released with the suite. GUI thread; a clip
// ffmpeg could not make leaves clips().made false.
#pragma once

#include <clipdeck/BaseVideoLibrary.h>

#include <kel_test/MediaClips.h>
#include <kel_test/TempFolder.h>

#include <QByteArray>

#include <memory>

class ClipSuite {
 public:
  static void Open(const char* vlcArgs, const char* folderName) {
    NSBaseVideoLibrary::Destroy();  // the next player makes it afresh with these outputs
    qputenv("KEL_VLC_ARGS", vlcArgs);
    folder() = std::make_unique<kel_test::TempFolder>(folderName);
    clips() = kel_test::MakeMediaClips(folder()->Path());
  }
  static void Close() {
    NSBaseVideoLibrary::Destroy();
    folder().reset();
  }
  static kel_test::MediaClips& clips() {
    static kel_test::MediaClips made;
    return made;
  }
  // The suite's scratch folder, where the clips are.
  static std::unique_ptr<kel_test::TempFolder>& folder() {
    static std::unique_ptr<kel_test::TempFolder> held;
    return held;
  }
};
