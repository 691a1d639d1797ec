/*
 * Runs one worker process at a time for the host and carries bytes to and from it over a socket
 * pair. Starting spawns the worker program with the package and its end of the pair at fixed
 * descriptor numbers; the host keeps the other end in channel_ and the process in pid_. Sending
 * and receiving loop until the whole length has passed, and a false result can leave a message
 * half moved, so the stream is then out of step until the worker is stopped. Stopping kills and
 * reaps the worker.
 */
#include "WorkerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "WorkerProtocol_p.h"
#include "pictor/IDovoviDrawingFile.h"
#include "tessel/File.h"
#include "tessel/ModuleFolder.h"

extern char** environ;

namespace NSPaperset {

namespace {

// How often a wait looks at the caller's break flag.
constexpr int kBreakPollMilliseconds = 100;

struct SpawnActions {
  posix_spawn_file_actions_t value;
  SpawnActions() { posix_spawn_file_actions_init(&value); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&value); }
};

struct SpawnAttributes {
  posix_spawnattr_t value;
  SpawnAttributes() { posix_spawnattr_init(&value); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&value); }
};

// Default handling and an empty mask: the host's threads may block or ignore signals.
void PrepareAttributes(posix_spawnattr_t& attributes) {
  sigset_t defaults;
  sigfillset(&defaults);
  // SIGKILL and SIGSTOP cannot have their handling changed, so they stay out of the set.
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  sigset_t mask;
  sigemptyset(&mask);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &mask);
  // Without these flags the spawn ignores both sets given above.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

// Actions run in the child in the order added. The closing of higher descriptors must come last,
// because the two sources themselves lie above kChannelFd. The copies made by dup2 lose
// close-on-exec, so they survive into the worker.
bool PrepareActions(posix_spawn_file_actions_t& actions, int package, int channel) {
  return posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
         posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
         posix_spawn_file_actions_adddup2(&actions, package, Worker::kPackageFd) == 0 &&
         posix_spawn_file_actions_adddup2(&actions, channel, Worker::kChannelFd) == 0 &&
         posix_spawn_file_actions_addclosefrom_np(&actions, Worker::kChannelFd + 1) == 0;
}

// The wait for one poll, cut to whole milliseconds: 5 s left gives 100, 30 ms gives 30, a passed
// deadline gives 0.
int MillisecondsLeft(CWorkerProcess::Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return int(std::clamp<long long>(left.count(), 0, kBreakPollMilliseconds));
}

}  // namespace

const std::string& WorkerProgram() {
  // Its address lies in this library, which gives the path lookup a place to start from.
  static const int here = 0;
  static const std::string program =
      NSFile::CUtf8Converter::GetUtf8StringFromUnicode(NSFile::GetCarriedPath(
          &here, NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(PAPERSET_WORKER_FROM_LIBRARY),
          NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(PAPERSET_WORKER_BUILT),
          NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(PAPERSET_BUILD_TREE)));
  return program;
}

bool CWorkerProcess::Start(int package) {
  Stop();
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  // Either may sit at the worker's own descriptor numbers: move both past them first.
  const int movedPackage = fcntl(package, F_DUPFD_CLOEXEC, Worker::kChannelFd + 1);
  const int movedChannel = fcntl(ends[1], F_DUPFD_CLOEXEC, Worker::kChannelFd + 1);
  close(ends[1]);
  SpawnActions actions;
  SpawnAttributes attributes;
  PrepareAttributes(attributes.value);
  std::string name = "paperset-worker";
  char* argv[] = {name.data(), nullptr};
  pid_t pid = -1;
  const bool started =
      movedPackage >= 0 && movedChannel >= 0 && PrepareActions(actions.value, movedPackage, movedChannel) &&
      posix_spawn(&pid, WorkerProgram().c_str(), &actions.value, &attributes.value, argv,
                  environ) == 0;
  if (movedPackage >= 0) close(movedPackage);
  // The host must drop its copy of the worker's end, or the worker's death would not show as a
  // hang-up on channel_.
  if (movedChannel >= 0) close(movedChannel);
  if (!started) {
    close(ends[0]);
    return false;
  }
  pid_ = pid;
  channel_ = ends[0];
  return true;
}

bool CWorkerProcess::Send(const void* data, size_t length) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (channel_ >= 0 && length > 0) {
    // No SIGPIPE when the worker has gone: the host would end.
    const ssize_t sent = send(channel_, bytes, length, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes += sent;
    length -= size_t(sent);
  }
  return channel_ >= 0;
}

bool CWorkerProcess::Receive(void* data, size_t length, Deadline deadline,
                             const bool* breakFlag) {
  auto* bytes = static_cast<unsigned char*>(data);
  while (channel_ >= 0 && length > 0) {
    if (DovoviBreakRequested(breakFlag) || std::chrono::steady_clock::now() >= deadline)
      return false;
    pollfd wait{channel_, POLLIN, 0};
    const int ready = poll(&wait, 1, MillisecondsLeft(deadline));
    if (ready < 0 && errno != EINTR) return false;
    // A timeout or an interrupted wait goes round to look at the break flag and deadline again.
    if (ready <= 0) continue;
    // Must not block even after poll reports data, or the deadline and break flag would go unread.
    const ssize_t got = recv(channel_, bytes, length, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Zero means the worker's end is closed.
    if (got <= 0) return false;
    bytes += got;
    length -= size_t(got);
  }
  return channel_ >= 0;
}

bool CWorkerProcess::HungUp() const {
  if (channel_ < 0) return true;
  pollfd look{channel_, POLLRDHUP, 0};
  // A zero timeout makes this a look, not a wait. Unread replies do not count, as POLLIN is not
  // asked for.
  return poll(&look, 1, 0) > 0 && (look.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

void CWorkerProcess::Stop() {
  if (channel_ >= 0) close(channel_);
  channel_ = -1;
  // Also keeps -1 from kill, which would signal every process the host may signal.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    // A host that ignores SIGCHLD has it reaped already (ECHILD).
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  // Once reaped, the number may pass to another process, so a repeated call must not find it.
  pid_ = -1;
}

}  // namespace NSPaperset
