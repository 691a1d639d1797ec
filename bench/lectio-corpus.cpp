// lectio-corpus: opens every PDF under the folders given on the command line and
// prints one tab-separated line per file:
//   file, error code, pages, objects fetched, streams decoded, decoded bytes,
//   errors reported, seconds, peak memory (KiB), child exit, sanitizer findings
// Each file is read in a child process with a time limit, so a file that
// crashes or hangs the reader costs only its own line (error code "crash" or
// "timeout"). The child opens the document, loads every page and the outline,
// then fetches every object of the cross-reference table and decodes every
// stream, so the run exercises the whole object layer. It counts the reader's
// reports through the report callback and then exits normally, so that a sanitizer
// build runs its leak check: what the sanitizers print is the child's only standard
// error, and its summary lines (or "-") end the file's line with the exit status.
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

#include "core/ErrorReport.h"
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
  long long reports = 0;
};

// The child's report callback: counts every report, also those a document held
// back and counted in its closing line.
void countReport(void* data, ErrorCategory, int, const char* message) {
  long long* reports = static_cast<long long*>(data);
  static const char kHeldBack[] = " more errors in this document were not shown";
  const char* held = strstr(message, kHeldBack);
  *reports += held && held[sizeof kHeldBack - 1] == '\0' ? atoll(message) : 1;
}

// Runs in the child: everything the reader can be asked to read.
void readDocument(const std::string& path, Counts* counts) {
  GString name(path.c_str());
  PdfDocument doc(&name, nullptr, nullptr);
  counts->errorCode = doc.getErrorCode();
  if (!doc.isOk()) return;
  counts->pages = doc.getNumPages();
  for (int n = 1; n <= counts->pages; ++n) doc.getCatalog()->getPage(n);
  doc.getOutline()->getItems();
  XRefTable* xref = doc.getXRef();
  std::vector<char> buffer(1 << 16);
  for (int num = 0; num < xref->getEntryCount(); ++num) {
    const XRefEntry* entry = xref->getEntry(num);
    if (!entry || entry->kind == 0) continue;
    PdfObject object;
    xref->fetch(num, entry->kind == 1 ? entry->generation : 0, &object);
    if (!object.isNull()) ++counts->objects;
    if (object.isStream()) {
      Stream* stream = object.getStream();
      stream->reset();
      int got;
      while ((got = stream->readBlock(buffer.data(), static_cast<int>(buffer.size()))) > 0) {
        counts->decodedBytes += got;
      }
      stream->close();
      ++counts->streams;
    }
    object.free();
  }
}

// The sanitizers' summary lines in the child's standard error, joined with "; ";
// "-" when there are none.
std::string sanitizerFindings(FILE* output) {
  std::string findings;
  rewind(output);
  char line[1024];
  while (fgets(line, sizeof line, output)) {
    if (strncmp(line, "SUMMARY: ", 9) != 0) continue;
    line[strcspn(line, "\r\n")] = '\0';
    if (!findings.empty()) findings += "; ";
    findings += line + 9;
  }
  return findings.empty() ? "-" : findings;
}

std::string exitText(int status, bool timedOut) {
  if (timedOut) return "killed";
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return std::to_string(WEXITSTATUS(status));
}

void readOne(const std::string& path, int timeoutSeconds) {
  int results[2];
  if (pipe(results) != 0) return;
  FILE* childErrors = tmpfile();
  if (!childErrors) {
    close(results[0]);
    close(results[1]);
    return;
  }
  auto start = std::chrono::steady_clock::now();
  fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    close(results[0]);
    dup2(fileno(childErrors), STDERR_FILENO);
    int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    Counts counts;
    setErrorCallback(countReport, &counts.reports);
    readDocument(path, &counts);
    ssize_t ignored = write(results[1], &counts, sizeof counts);
    (void)ignored;
    // A normal exit, so that the leak check of a sanitizer build runs.
    exit(0);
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
  const std::string findings = sanitizerFindings(childErrors);
  fclose(childErrors);
  std::string code = timedOut ? "timeout" : !complete ? "crash" : std::to_string(counts.errorCode);
  printf("%s\t%s\t%d\t%lld\t%lld\t%lld\t%lld\t%.3f\t%ld\t%s\t%s\n", path.c_str(), code.c_str(),
         counts.pages, counts.objects, counts.streams, counts.decodedBytes, counts.reports, seconds,
         usage.ru_maxrss, exitText(status, timedOut).c_str(), findings.c_str());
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
  printf("file\terror\tpages\tobjects\tstreams\tdecoded_bytes\terrors\tseconds\tpeak_kib\texit\t"
         "sanitizer\n");
  for (const fs::path& file : files) readOne(file.string(), timeoutSeconds);
  return 0;
}
