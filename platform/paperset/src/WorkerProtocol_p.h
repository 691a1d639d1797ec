// Not part of the interface: what the XPS reader and its worker program (worker/) say to
// each other over one stream socket. Both sides are built from this header in one build,
// so the records travel as they lie in memory.
//
// The worker finds the package at descriptor kPackageFd (a sealed copy the reader made)
// and the socket at kChannelFd. It answers the open at once with an OpenReply and the
// page list's sizes; then each Request gets its reply, a Draw's followed by its pixels.
#pragma once

#include <cstdint>

namespace NSPaperset {
namespace Worker {

constexpr int kPackageFd = 3;
constexpr int kChannelFd = 4;

// More pages than this is a package the reader refuses.
constexpr uint32_t kMostPages = 1u << 22;

// kTooLarge: the page's pictures need more memory than the worker may take; it ends.
enum : uint32_t { kDone = 0, kFailed = 1, kTooLarge = 2 };
enum : uint32_t { kPageSize = 1, kDraw = 2 };

struct OpenReply {
  uint32_t status;
  uint32_t pages;  // followed by that many PageSize records
};

// 0 x 0 when the page list gives none.
struct PageSize {
  double width, height;
};

// kPageSize parses the page and answers its own size; kDraw draws it at width x height
// pixels on white paper, as straight blue-green-red-alpha rows, top row first.
struct Request {
  uint32_t op;
  uint32_t page;
  int32_t width, height;
};

struct SizeReply {
  uint32_t status;
  uint32_t unused;
  PageSize size;
};

struct DrawReply {
  uint32_t status;  // kDone is followed by width x height x 4 bytes
  int32_t width, height;
  uint32_t unused;
};

}  // namespace Worker
}  // namespace NSPaperset
