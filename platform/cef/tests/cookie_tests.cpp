// Cookie stores and request contexts: what a store keeps, what its file keeps across a
// restart (a new manager over the same folder), and which contexts share a store.
#include <cef/cef_cookie.h>
#include <cef/cef_request_context.h>

#include "cookie_store_p.h"

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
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

}  // namespace
