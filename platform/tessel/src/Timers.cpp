/*
 * Runs a periodic callback on a worker thread, waiting in a way that a stop request can cut short.
 */
#include <tessel/Timers.h>

#include <chrono>

namespace NSTimers {

uint64_t GetTickCount() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

CTimer::CTimer() = default;
CTimer::~CTimer() {
  Stop();
}

void CTimer::SetInterval(unsigned int milliseconds) {
  // An interval of zero would make the loop in ThreadProc spin without waiting.
  m_interval = milliseconds > 0 ? milliseconds : 1;
}

unsigned int CTimer::GetInterval() const {
  return m_interval;
}

int CTimer::ThreadProc() {
  uint64_t next = GetTickCount() + m_interval;
  while (IsRunned()) {
    CheckSuspend();
    const uint64_t now = GetTickCount();
    const unsigned int wait = next > now ? static_cast<unsigned int>(next - now) : 0;
    if (wait > 0 && WaitForStop(wait)) break;
    if (GetTickCount() < next) continue;  // woken early (spurious): wait the rest
    if (!IsRunned()) break;
    OnTimer();
    next += m_interval;
    const uint64_t after = GetTickCount();
    // Missed ticks are dropped: with an interval of 100, a callback running from 100 to 350 is
    // followed by one tick at 350, not by two late ones.
    if (next < after) next = after;
  }
  return 0;
}

}  // namespace NSTimers
