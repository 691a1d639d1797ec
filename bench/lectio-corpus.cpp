// lectio-corpus: opens every PDF under the folders given on the command line and
// prints one tab-separated line per file:
//   file, error code, pages, objects fetched, streams decoded, decoded bytes,
//   errors reported, seconds, peak memory (KiB)
// Each file is read in a child process with a time limit, so a file that
// crashes or hangs the reader costs only its own line (error code "crash" or
// "timeout"). The child opens the document, loads every page and the outline,
// then fetches every object of the cross-reference table and decodes every
// stream, so the run exercises the whole object layer.
//
// usage: lectio-corpus [--timeout SECONDS] FOLDER_OR_FILE...
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/GString.h"
#include "core/PdfObject.h"
#include "core/Stream.h"
#include "core/XRefTable.h"
#include "document/PdfCatalog.h"
#include "document/PdfDocument.h"
#include "document/PdfOutline.h"

namespace {

namespace fs = std::filesystem;

struct Counts {
  int errorCode = 0;
  int pages = 0;
  long long objects = 0;
  long long streams = 0;
  long long decodedBytes = 0;
};

// Runs in the child: everything the reader can be asked to read.
Counts readDocument(const std::string& path) {
  Counts counts;
  GString name(path.c_str());
  PdfDocument doc(&name, nullptr, nullptr);
  counts.errorCode = doc.getErrorCode();
  if (!doc.isOk()) return counts;
  counts.pages = doc.getNumPages();
  for (int n = 1; n <= counts.pages; ++n) doc.getCatalog()->getPage(n);
  doc.getOutline()->getItems();
  XRefTable* xref = doc.getXRef();
  std::vector<char> buffer(1 << 16);
  for (int num = 0; num < xref->getEntryCount(); ++num) {
    const XRefEntry* entry = xref->getEntry(num);
    if (!entry || entry->kind == 0) continue;
    PdfObject object;
    xref->fetch(num, entry->kind == 1 ? entry->generation : 0, &object);
    if (!object.isNull()) ++counts.objects;
    if (object.isStream()) {
      Stream* stream = object.getStream();
      stream->reset();
      int got;
      while ((got = stream->readBlock(buffer.data(), static_cast<int>(buffer.size()))) > 0) {
        counts.decodedBytes += got;
      }
      stream->close();
      ++counts.streams;
    }
    object.free();
  }
  return counts;
}

int countLines(int fd) {
  lseek(fd, 0, SEEK_SET);
  char block[4096];
  int lines = 0;
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) > 0) lines += static_cast<int>(std::count(block, block + got, '\n'));
  return lines;
}

void readOne(const std::string& path, int timeoutSeconds) {
  int results[2];
  if (pipe(results) != 0) return;
  FILE* reports = tmpfile();
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    close(results[0]);
    dup2(fileno(reports), STDERR_FILENO);
    int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    Counts counts = readDocument(path);
    ssize_t ignored = write(results[1], &counts, sizeof counts);
    (void)ignored;
    _exit(0);
  }
  close(results[1]);
  int status = 0;
  struct rusage usage = {};
  const auto deadline = start + std::chrono::seconds(timeoutSeconds);
  bool timedOut = false;
  while (child > 0 && wait4(child, &status, WNOHANG, &usage) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      wait4(child, &status, 0, &usage);
      timedOut = true;
      break;
    }
    usleep(2000);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Counts counts;
  bool complete = read(results[0], &counts, sizeof counts) == static_cast<ssize_t>(sizeof counts);
  close(results[0]);
  int reported = countLines(fileno(reports));
  fclose(reports);
  std::string code = timedOut ? "timeout" : !complete ? "crash" : std::to_string(counts.errorCode);
  printf("%s\t%s\t%d\t%lld\t%lld\t%lld\t%d\t%.3f\t%ld\n", path.c_str(), code.c_str(), counts.pages,
         counts.objects, counts.streams, counts.decodedBytes, reported, seconds, usage.ru_maxrss);
  fflush(stdout);
}

bool isPdf(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
  return extension == ".pdf";
}

}  // namespace

int main(int argc, char** argv) {
  int timeoutSeconds = 60;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--timeout") && i + 1 < argc) {
      timeoutSeconds = std::max(1, atoi(argv[++i]));
      continue;
    }
    std::error_code error;
    if (fs::is_directory(argv[i], error)) {
      for (fs::recursive_directory_iterator it(argv[i], error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) && isPdf(it->path())) files.push_back(it->path());
      }
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty()) {
    fprintf(stderr, "usage: lectio-corpus [--timeout SECONDS] FOLDER_OR_FILE...\n");
    return 2;
  }
  std::sort(files.begin(), files.end());
  printf("file\terror\tpages\tobjects\tstreams\tdecoded_bytes\terrors\tseconds\tpeak_kib\n");
  for (const fs::path& file : files) readOne(file.string(), timeoutSeconds);
  return 0;
}
