// States of a media player, numbered as libVLC numbers them.
#pragma once

namespace Vlc {

enum State { Idle = 0, Opening = 1, Buffering = 2, Playing = 3, Paused = 4, Stopped = 5,
             Ended = 6, Error = 7 };

}  // namespace Vlc
