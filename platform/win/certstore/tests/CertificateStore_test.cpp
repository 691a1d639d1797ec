/*
 * Runs the certificate store against real files through its public calls: listing, names, side
 * files, scripted dialogs, private keys and date conversion. The fixture supplies a folder whose
 * entries are Alpha, Beta and Gamma in sorted order, and many expectations depend on that order.
 * The folder setting and the dialog answers are shared by the whole process, so a test that
 * changes them affects those that run after it. Contexts follow the reference rules of the
 * library: an enumeration loop frees its own, everything else is freed by hand.
 */
#include <win/wincrypt.h>

#include "StoreFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using certstore_testing::StoreFolder;

// Asks for the size first, then for the text. The size counts the terminator, so "Alpha" gives 6
// and the string is cut back to 5 characters at the end.
std::wstring Name(PCCERT_CONTEXT context, DWORD flags = 0) {
  const DWORD size =
      CertGetNameStringW(context, CERT_NAME_SIMPLE_DISPLAY_TYPE, flags, nullptr, nullptr, 0);
  std::wstring name(size, L'\0');
  CertGetNameStringW(context, CERT_NAME_SIMPLE_DISPLAY_TYPE, flags, nullptr, &name[0], size);
  name.resize(size - 1);
  return name;
}

class CertificateStore : public StoreFolder {};

TEST_F(CertificateStore, ListsEntriesInSortedOrderWithTheirFields) {
  HCERTSTORE store = CertOpenSystemStoreA(0, "MY");
  ASSERT_NE(store, nullptr);
  struct Expected {
    std::wstring name;
    std::vector<BYTE> serial;  // least significant byte first
    bool providerInfo;
  };
  // Serial 256 is 01 00 in the certificate and 255 is 00 FF, with a zero to keep it positive;
  // reversed, they cover a zero at either end. Only Beta has provider information.
  const std::vector<Expected> expected = {
      {L"Alpha", {0x01}, false}, {L"Beta", {0x00, 0x01}, true}, {L"Gamma", {0xFF, 0x00}, false}};
  size_t index = 0;
  PCCERT_CONTEXT context = nullptr;
  // Each turn hands the previous context back to the store, so the body must not free it.
  while ((context = CertEnumCertificatesInStore(store, context)) != nullptr) {
    ASSERT_LT(index, expected.size());
    SCOPED_TRACE(index);
    EXPECT_EQ(Name(context), expected[index].name);
    EXPECT_EQ(Name(context, CERT_NAME_ISSUER_FLAG), expected[index].name);  // self-signed
    const CRYPT_INTEGER_BLOB& serial = context->pCertInfo->SerialNumber;
    EXPECT_EQ(std::vector<BYTE>(serial.pbData, serial.pbData + serial.cbData),
              expected[index].serial);
    // With null data the call only reports a size, and its success alone tells whether the entry
    // has provider information.
    DWORD size = 0;
    EXPECT_EQ(CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, nullptr,
                                                &size) == TRUE,
              expected[index].providerInfo);
    // Built from the encoded bytes alone, so a matching name shows that the encoding is complete.
    // It belongs to no store and is freed separately.
    PCCERT_CONTEXT copy = CertCreateCertificateContext(X509_ASN_ENCODING, context->pbCertEncoded,
                                                       context->cbCertEncoded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Name(copy), expected[index].name);
    CertFreeCertificateContext(copy);
    ++index;
  }
  EXPECT_EQ(index, expected.size());
  EXPECT_TRUE(CertCloseStore(store, 0));
  // Store names are compared with case: "Root" would open, "ROOT" does not.
  EXPECT_EQ(CertOpenSystemStoreA(0, "ROOT"), nullptr);
  EXPECT_EQ(
      CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>("junk"), 4),
      nullptr);
}

// The marker text keeps a store that failed to open apart from one that opened without entries.
std::vector<std::wstring> NamesInStore(const char* storeName) {
  std::vector<std::wstring> names;
  HCERTSTORE store = CertOpenSystemStoreA(0, storeName);
  if (!store) return {L"(not opened)"};
  PCCERT_CONTEXT context = nullptr;
  while ((context = CertEnumCertificatesInStore(store, context)) != nullptr)
    names.push_back(Name(context));
  CertCloseStore(store, 0);
  return names;
}

TEST_F(CertificateStore, RootAndCaStoresAreSubfoldersOfTheStoreFolder) {
  // Puts a copy of Gamma's certificate into the Root subfolder under another file name; the listed
  // name comes from the certificate and not from the file.
  certstore_testing::RunCommand("mkdir -p '" + folder + "/Root' && cp '" + folder + "/c.pem' '" +
                                folder + "/Root/g.pem'");
  EXPECT_EQ(NamesInStore("Root"), std::vector<std::wstring>{L"Gamma"});
  EXPECT_EQ(NamesInStore("CA"), std::vector<std::wstring>{});  // no subfolder: empty
  // The subfolder itself has no dot in its name, so listing "MY" passes over it.
  EXPECT_EQ(NamesInStore("MY"), (std::vector<std::wstring>{L"Alpha", L"Beta", L"Gamma"}));
  // Leaves the folder as it was found.
  certstore_testing::RunCommand("rm -rf '" + folder + "/Root'");
}

TEST_F(CertificateStore, SideFileGivesContainerProviderAndType) {
  HCERTSTORE store = CertOpenSystemStoreA(0, "MY");
  PCCERT_CONTEXT alpha = CertEnumCertificatesInStore(store, nullptr);
  // The enumeration gives up the context it is passed. Handing it a duplicate keeps alpha valid
  // until it is freed below.
  PCCERT_CONTEXT beta = CertEnumCertificatesInStore(store, CertDuplicateCertificateContext(alpha));
  ASSERT_NE(beta, nullptr);
  CRYPT_KEY_PROV_INFO info = {};
  DWORD size = sizeof(info);
  ASSERT_TRUE(CertGetCertificateContextProperty(beta, CERT_KEY_PROV_INFO_PROP_ID, &info, &size));
  // The two strings live inside beta's context, so they are compared before it is freed.
  EXPECT_EQ(std::wstring(info.pwszContainerName), L"beta-box");
  EXPECT_EQ(std::wstring(info.pwszProvName), L"Test Provider");
  EXPECT_EQ(info.dwProvType, 1u);
  CertFreeCertificateContext(alpha);
  CertFreeCertificateContext(beta);
  CertCloseStore(store, 0);
}

TEST_F(CertificateStore, DialogsAnswerFromTheScript) {
  HCERTSTORE store = CertOpenSystemStoreA(0, "MY");
  // Each dialog call takes one answer: 2 picks Gamma, -1 cancels, 7 lies past the three entries,
  // and 0 confirms the first view.
  CertStoreSetDialogScript({2, -1, 7, 0});
  PCCERT_CONTEXT chosen =
      CryptUIDlgSelectCertificateFromStore(store, nullptr, nullptr, nullptr, 0x10, 0, nullptr);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(Name(chosen), L"Gamma");
  EXPECT_EQ(
      CryptUIDlgSelectCertificateFromStore(store, nullptr, nullptr, nullptr, 0x10, 0, nullptr),
      nullptr);  // cancel
  EXPECT_EQ(
      CryptUIDlgSelectCertificateFromStore(store, nullptr, nullptr, nullptr, 0x10, 0, nullptr),
      nullptr);  // no such entry
  EXPECT_TRUE(
      CryptUIDlgViewContext(CERT_STORE_CERTIFICATE_CONTEXT, chosen, nullptr, nullptr, 0, nullptr));
  // The four answers are used up by now, so unless the environment holds a script, the view finds
  // none and fails.
  EXPECT_FALSE(
      CryptUIDlgViewContext(CERT_STORE_CERTIFICATE_CONTEXT, chosen, nullptr, nullptr, 0, nullptr));
  CertFreeCertificateContext(chosen);
  CertCloseStore(store, 0);
}

TEST(FileTimes, ConvertToUtcCalendarDates) {
  struct Case {
    unsigned long long ticks;
    WORD year, month, day, hour, minute, second;
  };
  // The cases cover the start of 1601 and of 1970, the day after a leap day, and the last second
  // of a year. The count for year 1 is 584388 days before 1601, exactly four cycles of 400 years
  // with 146097 days each.
  const Case cases[] = {{0ULL, 1601, 1, 1, 0, 0, 0},
                        {116444736000000000ULL, 1970, 1, 1, 0, 0, 0},
                        {132223104000000000ULL, 2020, 1, 1, 0, 0, 0},
                        {133170047990000000ULL, 2022, 12, 31, 23, 59, 59},
                        {132274944000000000ULL, 2020, 3, 1, 0, 0, 0},
                        // Before 1601: negative counts, as the store keeps such certificate dates.
                        {static_cast<unsigned long long>(-10000000LL), 1600, 12, 31, 23, 59, 59},
                        {static_cast<unsigned long long>(-864000000000LL), 1600, 12, 31, 0, 0, 0},
                        {static_cast<unsigned long long>(-504911232000000000LL), 1, 1, 1, 0, 0, 0},
                        {2650467743990000000ULL, 9999, 12, 31, 23, 59, 59}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    // FILETIME holds the low half first. A negative count is split the same way and put together
    // again as a signed number.
    const FILETIME time{static_cast<DWORD>(c.ticks), static_cast<DWORD>(c.ticks >> 32)};
    SYSTEMTIME out = {};
    ASSERT_TRUE(FileTimeToSystemTime(&time, &out));
    EXPECT_EQ(out.wYear, c.year);
    EXPECT_EQ(out.wMonth, c.month);
    EXPECT_EQ(out.wDay, c.day);
    EXPECT_EQ(out.wHour, c.hour);
    EXPECT_EQ(out.wMinute, c.minute);
    EXPECT_EQ(out.wSecond, c.second);
  }
}

// A key file beside a certificate that is not that key's certificate is no private key of the
// certificate: the entry is listed without one, so nothing signs in its name with another key.
TEST_F(CertificateStore, AKeyOfAnotherCertificateIsNotTheEntrysKey) {
  kel_test::TempFolder other("certstore-test-mismatch");
  // Opens a single quote that each command closes after the file name, so a path with spaces stays
  // one word for the shell.
  const std::string f = "'" + other.Path().string() + "/";
  certstore_testing::RunCommand(
      "openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 -subj /CN=Delta -keyout " + f +
      "d.key' -out " + f + "d.crt'");
  certstore_testing::RunCommand(
      "openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 -subj /CN=Epsilon -keyout " + f +
      "e.key' -out " + f + "e.crt'");
  // Puts Epsilon's key in the place of Delta's. Delta now has a key file that doesn't match and
  // Epsilon has none, so both ways of ending up without a key are covered.
  certstore_testing::RunCommand("mv " + f + "e.key' " + f + "d.key'");
  CertStoreSetFolder(other.Path().string().c_str());
  HCERTSTORE store = CertOpenSystemStoreA(0, "MY");
  ASSERT_NE(store, nullptr);
  std::vector<std::pair<std::wstring, bool>> entries;
  PCCERT_CONTEXT context = nullptr;
  while ((context = CertEnumCertificatesInStore(store, context)) != nullptr) {
    HCRYPTPROV_OR_NCRYPT_KEY_HANDLE provider = 0;
    const bool hasKey =
        CryptAcquireCertificatePrivateKey(context, 0, nullptr, &provider, nullptr, nullptr);
    // The handle belongs to the caller, even though the key behind it is shared with the entry.
    if (hasKey) CryptReleaseContext(provider, 0);
    entries.emplace_back(Name(context), hasKey);
  }
  CertCloseStore(store, 0);
  // The folder applies to the whole process, so it is set back to the fixture's; later tests would
  // otherwise list this one.
  CertStoreSetFolder(folder.c_str());
  EXPECT_EQ(entries,
            (std::vector<std::pair<std::wstring, bool>>{{L"Delta", false}, {L"Epsilon", false}}));
}

}  // namespace
