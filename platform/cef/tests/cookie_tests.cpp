// Cookie stores and request contexts: what a store keeps, what its file keeps across a
// restart (a new manager over the same folder), and which contexts share a store.
#include <cef/cef_app.h>
#include <cef/cef_cookie.h>
#include <cef/cef_request_context.h>

#include "cookie_store_p.h"

#include <gtest/gtest.h>
#include <kel_test/HostileStrings.h>
#include <kel_test/TempFolder.h>
#include <kel_test/WriteFaults.h>
#include <tessel/StringExt.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

CefCookie Cookie(const std::string& name, const std::string& value, const std::string& domain = "",
                 const std::string& path = "", int year = 0) {
  CefCookie c;
  c.name = name;
  c.value = value;
  c.domain = domain;
  c.path = path;
  if (year) {
    c.has_expires = true;
    c.expires.year = year;
    c.expires.month = 4;
    c.expires.day_of_month = 11;
  }
  return c;
}

class Collect : public CefCookieVisitor {
 public:
  explicit Collect(const std::string& drop = "") : drop_(drop) {}
  bool Visit(const CefCookie& c, int count, int total, bool& deleteCookie) override {
    seen.push_back(c.name.ToString() + "=" + c.value.ToString() + "@" + c.domain.ToString() +
                   c.path.ToString() + (c.has_expires ? "+" + std::to_string(c.expires.year) : "") +
                   " " + std::to_string(count) + "/" + std::to_string(total));
    deleteCookie = c.name.ToString() == drop_;
    return true;
  }
  std::vector<std::string> seen;

 private:
  std::string drop_;
};

std::vector<std::string> All(CefRefPtr<CefCookieManager> manager) {
  CefRefPtr<Collect> visitor = new Collect();
  manager->VisitAllCookies(visitor.get());
  return visitor->seen;
}

// Every field of a stored cookie reads back from the cookie file as it was written, or
// the cookie is left out as too large: never another name, value or path.
TEST(CookieStore, HostileTextsReadBackFromTheCookieFileUnchanged) {
  for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
    SCOPED_TRACE(row.name);
    const std::string text = NSStringExt::WideToUtf8(row.text);
    cefimpl::StoredCookie cookie;
    cookie.name = "n" + text;
    cookie.value = text;
    cookie.domain = "a.example";
    cookie.path = "/" + text;
    cookie.expires = 12345;
    const std::vector<cefimpl::StoredCookie> read =
        cefimpl::ReadCookieFile(cefimpl::WriteCookieFile({cookie}));
    if (read.empty()) continue;  // refused as too large
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].name, cookie.name);
    EXPECT_EQ(read[0].value, cookie.value);
    EXPECT_EQ(read[0].path, cookie.path);
    EXPECT_EQ(read[0].expires, 12345);
  }
}

TEST(CookieStore, CookiesAreSetReplacedVisitedDeletedAndSentByDomainPathAndScheme) {
  CefRefPtr<CefCookieManager> m = CefCookieManager::CreateManager("", false, nullptr);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->SetCookie("https://Portal.Example:8443/a/b", Cookie("sid", "1"), nullptr));
  EXPECT_TRUE(m->SetCookie("https://portal.example/", Cookie("sid", "2"), nullptr)) << "replaces";
  EXPECT_TRUE(m->SetCookie("https://x.example/", Cookie("wide", "w", ".example", "/docs"), nullptr));
  CefCookie secure = Cookie("sec", "s", "portal.example");
  secure.secure = true;
  EXPECT_TRUE(m->SetCookie("https://portal.example/", secure, nullptr));
  EXPECT_FALSE(m->SetCookie("https://portal.example/", Cookie("", "x"), nullptr)) << "no name";
  EXPECT_FALSE(m->SetCookie("file:///tmp/x", Cookie("n", "x"), nullptr)) << "no host";
  EXPECT_TRUE(m->SetCookie("https://portal.example/", Cookie("old", "o", "", "", 2001), nullptr));
  EXPECT_EQ(All(m), (std::vector<std::string>{"sid=2@portal.example/ 0/3", "wide=w@.example/docs 1/3",
                                              "sec=s@portal.example/ 2/3"}))
      << "an expired cookie is never visited";
  const struct {
    const char* url;
    const char* header;
  } sent[] = {
      {"https://portal.example/x", "sid=2; sec=s"},
      {"http://portal.example/x", "sid=2"},
      {"https://a.portal.example/docs/1", "sid=2; wide=w; sec=s"},
      {"https://sub.example/docs/1", "wide=w"},
      {"https://sub.example/docsx", ""},
      {"https://myportal.example/", ""},
  };
  for (const auto& s : sent) EXPECT_EQ(m->GetCookieHeader(s.url).ToString(), s.header) << s.url;
  CefRefPtr<Collect> dropper = new Collect("wide");
  m->VisitAllCookies(dropper.get());
  EXPECT_EQ(All(m).size(), 2u);
}

// Logins outlive the process: the store file keeps cookies with an expiry (and the
// others when asked), readable by the user alone, and a new manager over the folder
// finds them. A damaged file gives what parses and nothing else.
TEST(CookieStore, TheFolderKeepsCookiesAcrossARestart) {
  kel_test::TempFolder scratch("kel-cef-cookies");
  const fs::path folder = scratch.Path() / "profile" / "data";
  for (bool session : {false, true}) {
    SCOPED_TRACE(session);
    fs::remove_all(folder);
    CefRefPtr<CefCookieManager> m = CefCookieManager::CreateManager(folder.string(), session, nullptr);
    ASSERT_TRUE(m);
    EXPECT_TRUE(fs::is_directory(folder));
    m->SetCookie("https://portal.example/", Cookie("login", "tab\there\n%", "", "", 2200), nullptr);
    m->SetCookie("https://portal.example/", Cookie("session", "s"), nullptr);
    ASSERT_TRUE(m->FlushStore(nullptr));
    m = nullptr;  // the restart: no store over the folder is left
    struct stat info {};
    ASSERT_EQ(stat((folder / "Cookies").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    CefRefPtr<CefCookieManager> restarted =
        CefCookieManager::CreateManager(folder.string(), session, nullptr);
    std::vector<std::string> expected = {"login=tab\there\n%@portal.example/+2200 0/1"};
    if (session) expected = {"login=tab\there\n%@portal.example/+2200 0/2", "session=s@portal.example/ 1/2"};
    EXPECT_EQ(All(restarted), expected);
  }
  std::ofstream(folder / "Cookies", std::ios::binary | std::ios::trunc)
      << "kel-cookies 1\nok\tv\tportal.example\t/\t-\t0\nbad%G\tv\td\t/\t-\t0\n"
      << "short\tv\n\tv\tnoname\t/\t-\t0\nbig\tv\td\t/\t-\t99999999999999999999999\n"
      << "neg\tv\td\t/\t-\t-5\n";
  EXPECT_EQ(All(CefCookieManager::CreateManager(folder.string(), true, nullptr)),
            std::vector<std::string>{"ok=v@portal.example/ 0/1"});
  std::ofstream(folder / "Cookies", std::ios::binary | std::ios::trunc) << "something else\n";
  EXPECT_TRUE(All(CefCookieManager::CreateManager(folder.string(), true, nullptr)).empty());
  // A folder that cannot be made (a file is in the way) gives no manager.
  std::ofstream(scratch.Path() / "file") << "x";
  EXPECT_FALSE(CefCookieManager::CreateManager((scratch.Path() / "file" / "sub").string(), true, nullptr));
  // Nor does one named with a value that is no character (no stand-in folder is made).
  const std::string base = (scratch.Path() / "data").string();
  for (const wchar_t value : {wchar_t(0xD800), wchar_t(0x110000)}) {
    EXPECT_FALSE(CefCookieManager::CreateManager(std::wstring(base.begin(), base.end()) + value,
                                                 true, nullptr));
    EXPECT_FALSE(fs::exists(base + "\xEF\xBF\xBD"));
  }
}

// The store is the folder's own file: a Cookies link to a file elsewhere is replaced, not
// written through; a store left readable by others (0644) is made the user's alone; and a
// Cookies hard-linked to a file elsewhere is replaced by a new file, the other name keeping
// its text and its mode.
TEST(CookieStore, TheStoreIsARegularFileOfItsOwnWithItsOwnMode) {
  kel_test::TempFolder scratch("kel-cef-cookies");
  const fs::path folder = scratch.Path() / "data", outside = scratch.Path() / "outside.txt";
  enum class Kind { Link, File, HardLink };
  for (const Kind kind : {Kind::Link, Kind::File, Kind::HardLink}) {
    SCOPED_TRACE(kind == Kind::Link ? "link" : kind == Kind::File ? "file of mode 0644" : "hard link");
    fs::remove_all(folder);
    fs::remove(outside);
    fs::create_directories(folder);
    const bool elsewhere = kind != Kind::File;
    std::ofstream(elsewhere ? outside : folder / "Cookies") << "kel-cookies 1\n";
    if (kind == Kind::Link) fs::create_symlink(outside, folder / "Cookies");
    if (kind == Kind::HardLink) fs::create_hard_link(outside, folder / "Cookies");
    chmod((elsewhere ? outside : folder / "Cookies").c_str(), 0644);
    CefRefPtr<CefCookieManager> m = CefCookieManager::CreateManager(folder.string(), false, nullptr);
    ASSERT_TRUE(m);
    m->SetCookie("https://portal.example/", Cookie("login", "secret", "", "", 2200), nullptr);
    ASSERT_TRUE(m->FlushStore(nullptr));
    struct stat info {};
    ASSERT_EQ(lstat((folder / "Cookies").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream in(folder / "Cookies");
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(in), {}).find("secret"), std::string::npos);
    if (elsewhere) {
      std::ifstream kept(outside);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kel-cookies 1\n");
      ASSERT_EQ(stat(outside.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0644u);
    }
  }
}

// A Cookies that is a FIFO is never opened: the write is refused at once, the store stays
// usable, and the FIFO stays.
TEST(CookieStore, AFifoInPlaceOfTheStoreIsRefusedWithoutWaiting) {
  kel_test::TempFolder scratch("kel-cef-cookies");
  const fs::path folder = scratch.Path() / "data", fifo = folder / "Cookies";
  fs::create_directories(folder);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  CefRefPtr<CefCookieManager> m = CefCookieManager::CreateManager(folder.string(), false, nullptr);
  ASSERT_TRUE(m);
  m->SetCookie("https://portal.example/", Cookie("login", "secret", "", "", 2200), nullptr);
  auto flushed = std::async(std::launch::async, [m] { return m->FlushStore(nullptr); });
  // A flush blocked on the FIFO would wait for ever: a writer at the other end frees it.
  if (flushed.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "the flush waits on the FIFO";
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
  }
  EXPECT_FALSE(flushed.get());
  EXPECT_TRUE(fs::is_fifo(fifo));
  m->SetCookie("https://portal.example/", Cookie("other", "x", "", "", 2200), nullptr);
  EXPECT_EQ(All(m).size(), 2u);
}

// A thread swaps Cookies between a file and a link to a file outside the folder while the
// store is written again and again: the outside file never gets the cookies.
TEST(CookieStore, ALinkSwappedInDuringWritesIsNeverWrittenThrough) {
  kel_test::TempFolder scratch("kel-cef-cookies");
  const fs::path folder = scratch.Path() / "data", outside = scratch.Path() / "outside.txt";
  fs::create_directories(folder);
  std::ofstream(outside) << "outside";
  CefRefPtr<CefCookieManager> m = CefCookieManager::CreateManager(folder.string(), false, nullptr);
  ASSERT_TRUE(m);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const fs::path link = folder / "link", name = folder / "Cookies";
    std::error_code ignored;
    while (!stop) {
      fs::create_symlink(outside, link, ignored);
      fs::rename(link, name, ignored);  // the link takes the name
      std::ofstream(folder / "plain") << "kel-cookies 1\n";
      fs::rename(folder / "plain", name, ignored);  // a file takes it back
    }
  });
  const auto readOutside = [&] {
    std::ifstream in(outside);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (int i = 0; i < 400 && readOutside() == "outside"; ++i) {
    m->SetCookie("https://portal.example/", Cookie("n", std::to_string(i), "", "", 2200), nullptr);
    m->FlushStore(nullptr);
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(readOutside(), "outside");
}

class PdfAllowed : public CefRequestContextHandler {
 public:
  bool OnBeforePluginLoad(const CefString& mimeType, const CefString&, const CefString&,
                          CefRefPtr<CefWebPluginInfo>, cef_plugin_policy_t* policy) override {
    if (mimeType != CefString("application/pdf")) return false;
    *policy = PLUGIN_POLICY_ALLOW;
    return true;
  }
};

TEST(RequestContext, ContextsKeepTheirOwnCookiesUnlessMadeFromAnother) {
  kel_test::TempFolder scratch("kel-cef-contexts");
  CefRefPtr<CefRequestContext> global = CefRequestContext::GetGlobalContext();
  EXPECT_TRUE(global->IsGlobal());
  EXPECT_TRUE(global->IsSame(CefRequestContext::GetGlobalContext()));
  CefRequestContextSettings settings;
  settings.cache_path = (scratch.Path() / "one").string();
  CefRefPtr<CefRequestContext> one = CefRequestContext::CreateContext(settings, new PdfAllowed());
  settings.cache_path = (scratch.Path() / "two").string();
  CefRefPtr<CefRequestContext> two = CefRequestContext::CreateContext(settings, nullptr);
  CefRefPtr<CefRequestContext> shared = CefRequestContext::CreateContext(global, new PdfAllowed());
  ASSERT_TRUE(one && two && shared);
  EXPECT_TRUE(fs::is_directory(scratch.Path() / "one"));
  EXPECT_EQ(one->GetCachePath().ToString(), (scratch.Path() / "one").string());
  EXPECT_FALSE(one->IsGlobal());
  EXPECT_FALSE(shared->IsGlobal());
  EXPECT_TRUE(shared->IsSharingWith(global));
  EXPECT_FALSE(one->IsSharingWith(two));

  one->GetCookieManager(nullptr)->SetCookie("https://a.example/", Cookie("in", "one"), nullptr);
  EXPECT_EQ(All(one->GetCookieManager(nullptr)).size(), 1u);
  EXPECT_TRUE(All(two->GetCookieManager(nullptr)).empty());
  shared->GetCookieManager(nullptr)->SetCookie("https://a.example/", Cookie("ctx", "shared"), nullptr);
  CefRefPtr<Collect> find = new Collect();
  global->GetCookieManager(nullptr)->VisitAllCookies(find.get());
  bool found = false;
  for (const std::string& line : find->seen) found |= line.rfind("ctx=shared@a.example/", 0) == 0;
  EXPECT_TRUE(found) << "a context made from the global one shares its cookies";
  CefRefPtr<Collect> dropper = new Collect("ctx");
  global->GetCookieManager(nullptr)->VisitAllCookies(dropper.get());

  EXPECT_EQ(one->PluginPolicyFor("application/pdf", "", "", PLUGIN_POLICY_BLOCK), PLUGIN_POLICY_ALLOW);
  EXPECT_EQ(one->PluginPolicyFor("application/x-other", "", "", PLUGIN_POLICY_BLOCK),
            PLUGIN_POLICY_BLOCK);
  EXPECT_EQ(two->PluginPolicyFor("application/pdf", "", "", PLUGIN_POLICY_BLOCK), PLUGIN_POLICY_BLOCK);
}

// Expiries the calendar cannot hold: the file's line is dropped and the rest kept, and
// the conversions answer "unspecified" instead of overflowing.
TEST(CookieStore, ExpiriesPastTheCalendarAreRefused) {
  kel_test::TempFolder scratch("kel-cef-expiry");
  std::ofstream(scratch.Path() / "Cookies", std::ios::binary)
      << "kel-cookies 1\n"
      << "far\tv\tportal.example\t/\t-\t67768000000000000\n"  // past the year 2^31
      << "last\tv\tportal.example\t/\t-\t253402300799\n"      // 31 December 9999
      << "after\tv\tportal.example\t/\t-\t253402300800\n"
      << "kept\tv\tportal.example\t/\t-\t7258118400\n";       // 2200
  EXPECT_EQ(All(CefCookieManager::CreateManager(scratch.Path().string(), true, nullptr)),
            (std::vector<std::string>{"last=v@portal.example/+9999 0/2", "kept=v@portal.example/+2200 1/2"}));

  for (int64_t seconds : {int64_t{67768000000000000}, int64_t{253402300800}, int64_t{-62135596801},
                          INT64_MAX, INT64_MIN})
    EXPECT_EQ(cef_time_from_timet(seconds).year, 0) << seconds;
  EXPECT_EQ(cef_time_from_timet(253402300799).year, 9999);
  EXPECT_EQ(cef_time_to_timet(cef_time_from_timet(-62135596800)), -62135596800);
  cef_time_t wild;
  for (int year : {INT_MAX, INT_MIN, 10000, -1}) {
    wild.year = year, wild.month = 4, wild.day_of_month = 11;
    EXPECT_EQ(cef_time_to_timet(wild), 0) << year;
  }
  wild.year = 2200, wild.month = INT_MAX;
  EXPECT_EQ(cef_time_to_timet(wild), 0);
  CefRefPtr<CefCookieManager> m = CefCookieManager::CreateManager("", false, nullptr);
  CefCookie c = Cookie("wild", "v", "", "", 2200);
  c.expires.year = INT_MAX;
  EXPECT_TRUE(m->SetCookie("https://portal.example/", c, nullptr));
  EXPECT_EQ(All(m), std::vector<std::string>{"wild=v@portal.example/ 0/1"}) << "kept without an expiry";
}

// The bounds browsers keep: the size of one cookie, a count a domain and in all, the
// least recently set or sent cookie giving way; a file over them loads within them.
TEST(CookieStore, SizesAndCountsAreBoundedLeastRecentlyUsedFirst) {
  CefRefPtr<CefCookieManager> m = CefCookieManager::CreateManager("", false, nullptr);
  const std::string big(4090, 'v');
  const struct {
    CefCookie cookie;
    bool stored;
  } sizes[] = {
      {Cookie("name12", big), true},  // 4096 bytes of name and value
      {Cookie("name123", big), false},
      {Cookie("n", std::string(1 << 20, 'v')), false},
      {Cookie("d", "v", std::string(1024, 'd')), true},
      {Cookie("d", "v", std::string(1025, 'd')), false},
      {Cookie("p", "v", "", "/" + std::string(1023, 'p')), true},
      {Cookie("p", "v", "", "/" + std::string(1024, 'p')), false},
  };
  for (const auto& s : sizes)
    EXPECT_EQ(m->SetCookie("https://portal.example/", s.cookie, nullptr), s.stored)
        << s.cookie.name.ToString() << " " << s.cookie.domain.ToString().size();
  EXPECT_EQ(All(m).size(), 3u);

  m = CefCookieManager::CreateManager("", false, nullptr);
  for (int i = 0; i < 181; ++i) {
    m->SetCookie("https://a.example/", Cookie("c" + std::to_string(i), "v", "", i ? "/rest" : "/"), nullptr);
    if (i == 0) m->SetCookie("https://other.example/", Cookie("o", "v"), nullptr);
    // Sending the first one alone makes the second the least recently used.
    if (i == 179) {
      EXPECT_EQ(m->GetCookieHeader("https://a.example/").ToString(), "c0=v");
    }
  }
  std::vector<std::string> seen = All(m);
  ASSERT_EQ(seen.size(), 181u) << "180 of a.example and the other domain's";
  EXPECT_EQ(seen[0].rfind("c0=v@a.example/ ", 0), 0u);
  EXPECT_EQ(seen[1].rfind("o=v@other.example/", 0), 0u);
  EXPECT_EQ(seen[2].rfind("c2=v@a.example/rest", 0), 0u) << "c1 went";

  // 17 domains of 180: the store keeps 3000, the 60 set first going.
  m = CefCookieManager::CreateManager("", false, nullptr);
  for (int d = 0; d < 17; ++d)
    for (int i = 0; i < 180; ++i)
      m->SetCookie("https://d" + std::to_string(d) + ".example/", Cookie("c" + std::to_string(i), "v"), nullptr);
  seen = All(m);
  ASSERT_EQ(seen.size(), 3000u);
  EXPECT_EQ(seen[0].rfind("c60=v@d0.example/", 0), 0u);

  // A file of 200 cookies of one domain and 5000 lines in all loads the last ones.
  kel_test::TempFolder scratch("kel-cef-bounds");
  {
    std::ofstream file(scratch.Path() / "Cookies", std::ios::binary);
    file << "kel-cookies 1\n";
    for (int i = 0; i < 200; ++i) file << "s" << i << "\tv\tsame.example\t/\t-\t0\n";
    for (int i = 0; i < 4800; ++i) file << "c\tv\td" << i << ".example\t/\t-\t0\n";
  }
  seen = All(CefCookieManager::CreateManager(scratch.Path().string(), true, nullptr));
  ASSERT_EQ(seen.size(), 3000u);
  EXPECT_EQ(seen[0].rfind("c=v@d1800.example/", 0), 0u);
}

// Counts the store file's replacements in a folder, as the kernel reports them.
class FileReplacements {
 public:
  explicit FileReplacements(const fs::path& folder)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~FileReplacements() { close(fd_); }
  int Count() {
    alignas(inotify_event) char buffer[1 << 16];
    ssize_t size;
    while ((size = read(fd_, buffer, sizeof(buffer))) > 0) {
      for (char* at = buffer; at < buffer + size;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if ((event->mask & IN_MOVED_TO) && event->len && std::string(event->name) == "Cookies") ++count_;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return count_;
  }

 private:
  int fd_;
  int count_ = 0;
};

class Done : public CefCompletionCallback {
 public:
  void OnComplete() override { done.set_value(); }
  std::promise<void> done;
};

// A page that sets cookies over and over costs one write of the store, not one a set;
// what waits for its write when the framework shuts down is kept.
TEST(CookieStore, ChangesAreWrittenOnceAfterThemAndAtShutdown) {
  kel_test::TempFolder scratch("kel-cef-coalesce");
  const fs::path folder = scratch.Path() / "profile";
  CefSettings settings;
  settings.multi_threaded_message_loop = 1;
  ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
  CefRefPtr<CefCookieManager> m = CefCookieManager::CreateManager(folder.string(), false, nullptr);
  ASSERT_TRUE(m);
  FileReplacements writes(folder);
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(m->SetCookie("https://portal.example/", Cookie("c" + std::to_string(i), std::string(4000, 'v'), "", "", 2200), nullptr));
    m->FlushStore(nullptr);
  }
  CefRefPtr<Done> flushed = new Done();
  std::future<void> written = flushed->done.get_future();
  m->FlushStore(flushed.get());
  ASSERT_EQ(written.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // One write, or two when the machine stalled for the whole delay between two sets.
  EXPECT_GE(writes.Count(), 1);
  EXPECT_LE(writes.Count(), 2);
  EXPECT_LT(fs::file_size(folder / "Cookies"), 60u * 4100);
  EXPECT_EQ(All(CefCookieManager::CreateManager((folder / ".").string(), false, nullptr)).size(), 60u);

  m->SetCookie("https://portal.example/", Cookie("late", "v", "", "", 2200), nullptr);
  m = nullptr;  // the store lives on in its context until the framework ends
  CefShutdown();
  std::ifstream file(folder / "Cookies", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("late\tv\t"), std::string::npos);
  EXPECT_LE(writes.Count(), 3);
}

// One store owns a folder's file, whatever name the folder goes by: managers and
// contexts over it share the cookies, so no flush writes another's cookies away; a
// store elsewhere may not move onto it, and a file larger than any store writes is
// left alone.
TEST(CookieStore, AFolderHasOneStoreUnderEveryName) {
  kel_test::TempFolder scratch("kel-cef-one-owner");
  const fs::path folder = scratch.Path() / "cache";
  fs::create_directories(folder);
  fs::create_directory_symlink(folder, scratch.Path() / "link");
  CefRequestContextSettings settings;
  settings.cache_path = folder.string();
  settings.persist_session_cookies = true;
  CefRefPtr<CefRequestContext> first = CefRequestContext::CreateContext(settings, nullptr);
  settings.cache_path = (scratch.Path() / "link" / ".").string();
  CefRefPtr<CefRequestContext> second = CefRequestContext::CreateContext(settings, nullptr);
  ASSERT_TRUE(first && second);
  first->GetCookieManager(nullptr)->SetCookie("https://a.example/", Cookie("login", "1", "", "", 2200), nullptr);
  ASSERT_TRUE(first->GetCookieManager(nullptr)->FlushStore(nullptr));
  second->GetCookieManager(nullptr)->SetCookie("https://b.example/", Cookie("other", "2", "", "", 2200), nullptr);
  ASSERT_TRUE(second->GetCookieManager(nullptr)->FlushStore(nullptr));
  EXPECT_EQ(All(first->GetCookieManager(nullptr)).size(), 2u);

  CefRefPtr<CefCookieManager> elsewhere = CefCookieManager::CreateManager("", false, nullptr);
  EXPECT_FALSE(elsewhere->SetStoragePath(folder.string(), true, nullptr)) << "one owner per file";
  first = second = nullptr;
  elsewhere = nullptr;
  EXPECT_EQ(All(CefCookieManager::CreateManager(folder.string(), false, nullptr)),
            (std::vector<std::string>{"login=1@a.example/+2200 0/2", "other=2@b.example/+2200 1/2"}));

  const fs::path huge = scratch.Path() / "huge";
  fs::create_directories(huge);
  std::ofstream(huge / "Cookies") << "kel-cookies 1\n";
  fs::resize_file(huge / "Cookies", (64u << 20) + 1);  // sparse: costs no disk
  EXPECT_FALSE(CefCookieManager::CreateManager(huge.string(), false, nullptr));
  EXPECT_EQ(fs::file_size(huge / "Cookies"), (64u << 20) + 1);
}

// A visitor that sets a cookie while it is asked about one, and deletes some.
class SettingVisitor : public CefCookieVisitor {
 public:
  explicit SettingVisitor(CefRefPtr<CefCookieManager> manager) : manager_(manager) {}
  bool Visit(const CefCookie& c, int, int, bool& deleteCookie) override {
    deleteCookie = c.name.ToString().rfind("drop", 0) == 0;
    if (c.name.ToString() == "t0-0")
      manager_->SetCookie("https://portal.example/", Cookie("from-visit", "v", "", "", 2200), nullptr);
    return true;
  }

 private:
  CefRefPtr<CefCookieManager> manager_;
};

// Threads set, visit, delete and flush at once, a visitor calls back into the store,
// and the store goes while its write waits on the FILE thread: the file keeps every
// cookie that was not deleted, and the waiting write finds nothing to touch.
TEST(CookieStore, ThreadsAndAStoreGoneBeforeItsWriteLoseNothing) {
  kel_test::TempFolder scratch("kel-cef-threads");
  CefSettings settings;
  settings.multi_threaded_message_loop = 1;
  ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
  CefRefPtr<CefCookieManager> m = CefCookieManager::CreateManager((scratch.Path() / "a").string(), false, nullptr);
  ASSERT_TRUE(m);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([m, t] {
      for (int i = 0; i < 50; ++i) {
        const std::string site = "https://t" + std::to_string(t) + ".example/";
        m->SetCookie(site, Cookie("t" + std::to_string(t) + "-" + std::to_string(i), "v", "", "", 2200), nullptr);
        m->SetCookie(site, Cookie("drop", "v", "", "", 2200), nullptr);
        if (i % 10 == 0) {
          m->VisitAllCookies(new SettingVisitor(m));
          m->FlushStore(nullptr);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  m->VisitAllCookies(new SettingVisitor(m));  // the last "drop" cookies go
  m = nullptr;                                // the store goes; its write still waits

  // A later store's write is due after the gone store's one: once it is done, the
  // gone store's task has run too.
  CefRefPtr<CefCookieManager> later = CefCookieManager::CreateManager((scratch.Path() / "b").string(), false, nullptr);
  later->SetCookie("https://portal.example/", Cookie("x", "v", "", "", 2200), nullptr);
  CefRefPtr<Done> flushed = new Done();
  std::future<void> written = flushed->done.get_future();
  later->FlushStore(flushed.get());
  ASSERT_EQ(written.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  CefShutdown();
  const std::vector<std::string> kept = All(CefCookieManager::CreateManager((scratch.Path() / "a").string(), false, nullptr));
  EXPECT_EQ(kept.size(), 201u) << "200 set by the threads and the visitor's";
  for (const std::string& line : kept) EXPECT_EQ(line.rfind("drop", 0), std::string::npos) << line;
}

// The write table's row of the cookie store file: the store keeps the cookies it read and adds
// the new one, or answers false and leaves the old file.
TEST(CookieStore, StoreWritesAreWholeOrNothing) {
  std::vector<cefimpl::StoredCookie> old;
  for (int i = 0; i < 150; ++i) {  // under the bound of one domain
    cefimpl::StoredCookie cookie;
    cookie.name = "old" + std::to_string(i);
    cookie.value = std::string(200, 'o');
    cookie.domain = "example.test";
    cookie.path = "/";
    cookie.expires = 4102444800;  // 2100
    old.push_back(cookie);
  }
  kel_test::SWriteCase c;
  c.name = "Cookies";
  c.original = cefimpl::WriteCookieFile(old);
  c.isNew = [](const std::string& bytes) {
    const std::vector<cefimpl::StoredCookie> read = cefimpl::ReadCookieFile(bytes);
    return read.size() == 151 &&
           std::any_of(read.begin(), read.end(), [](const cefimpl::StoredCookie& cookie) {
             return cookie.name == "fresh" && cookie.value == std::string(3000, 'f');
           });
  };
  c.write = [](const std::string& target) {
    const std::wstring folder = std::filesystem::path(target).parent_path().wstring();
    std::shared_ptr<cefimpl::CookieStore> store = cefimpl::CookieStore::ForFolder(folder, true);
    cefimpl::StoredCookie cookie;
    cookie.name = "fresh";
    cookie.value = std::string(3000, 'f');
    cookie.domain = "example.test";
    cookie.path = "/";
    cookie.expires = 4102444800;
    return store && store->Set("https://example.test/", cookie) && store->Flush(nullptr);
  };
  kel_test::ExpectWholeOrNothing(c, kel_test::FixedNameWriteFaults());
}

}  // namespace
