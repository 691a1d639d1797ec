/*
 * Builds the HTML table that describes a refused certificate. CertificateTableHtml reads the
 * framework's objects, turns their fields into bytes, text or calendar values through the small
 * helpers, and joins the cells row by row. A missing value becomes a filler text instead of an
 * error, so the table keeps its shape with a null info or certificate. Nothing is shared between
 * calls.
 */
#include "CertificatePage.h"

#include <tessel/Base64.h>
#include <tessel/StringUtils.h>

#include <cstdio>

namespace client {

// The table's order sets the output order. Flags 0x6 give the names for 0x2 and 0x4, each with its
// break; a bit without an entry, such as 0x8, adds nothing and on its own yields the filler.
std::string CertStatusText(uint32_t flags) {
  static const struct {
    uint32_t flag;
    const char* name;
  } kNames[] = {{0x1, "CERT_STATUS_COMMON_NAME_INVALID"},
                {0x2, "CERT_STATUS_DATE_INVALID"},
                {0x4, "CERT_STATUS_AUTHORITY_INVALID"},
                {0x10, "CERT_STATUS_NO_REVOCATION_MECHANISM"},
                {0x20, "CERT_STATUS_UNABLE_TO_CHECK_REVOCATION"},
                {0x40, "CERT_STATUS_REVOKED"},
                {0x80, "CERT_STATUS_INVALID"},
                {0x100, "CERT_STATUS_WEAK_SIGNATURE_ALGORITHM"},
                {0x400, "CERT_STATUS_NON_UNIQUE_NAME"},
                {0x800, "CERT_STATUS_WEAK_KEY"},
                {0x2000, "CERT_STATUS_PINNED_KEY_MISSING"},
                {0x4000, "CERT_STATUS_NAME_CONSTRAINT_VIOLATION"},
                {0x8000, "CERT_STATUS_VALIDITY_TOO_LONG"},
                {0x10000, "CERT_STATUS_IS_EV"},
                {0x20000, "CERT_STATUS_REV_CHECKING_ENABLED"},
                {0x80000, "CERT_STATUS_SHA1_SIGNATURE_PRESENT"},
                {0x100000, "CERT_STATUS_CT_COMPLIANCE_FAILED"}};
  std::string text;
  for (const auto& entry : kNames)
    if (flags & entry.flag) text += std::string(entry.name) + "<br/>";
  return text.empty() ? "&nbsp;" : text;
}

std::string CertTimeText(const CertTime& time) {
  static const char* const kMonths[] = {"January", "February", "March",     "April",
                                        "May",     "June",     "July",      "August",
                                        "September", "October", "November", "December"};
  if (time.year == 0 && time.month == 0 && time.day_of_month == 0 && time.hour == 0 &&
      time.minute == 0 && time.second == 0)
    return "Unspecified";
  // The range is checked before indexing because the array starts at 0: month 3 reads kMonths[2],
  // while 0 or 13 never reaches it.
  const char* month = time.month >= 1 && time.month <= 12 ? kMonths[time.month - 1] : "Invalid";
  char clock[32];
  // snprintf cuts the text off at the buffer's size, so odd field values can't write past clock.
  std::snprintf(clock, sizeof(clock), "%02d:%02d:%02d", time.hour, time.minute, time.second);
  return std::string(month) + " " + std::to_string(time.day_of_month) + ", " +
         std::to_string(time.year) + " " + clock;
}

// Null means that there is no value; an empty vector is a value and goes to the encoder.
std::string BytesToBase64Text(const std::vector<uint8_t>* bytes) {
  if (!bytes) return "&nbsp;";
  return NSBase64::Encode(*bytes, NSBase64::B64_BASE64_FLAG_NOCRLF);
}

namespace {

// The value must not be null, which BinaryText checks first. An empty one skips the copy.
std::vector<uint8_t> BytesOf(CefRefPtr<CefBinaryValue> value) {
  std::vector<uint8_t> bytes(value->GetSize());
  if (!bytes.empty()) value->GetData(bytes.data(), bytes.size(), 0);
  return bytes;
}

std::string BinaryText(CefRefPtr<CefBinaryValue> value) {
  if (!value) return BytesToBase64Text(nullptr);
  const std::vector<uint8_t> bytes = BytesOf(value);
  return BytesToBase64Text(&bytes);
}

// The names come from the server: text, never markup.
std::string PrincipalText(CefRefPtr<CefX509CertPrincipal> principal) {
  return principal ? NSStringUtils::EncodeXmlStringA(principal->GetDisplayName().ToString())
                   : std::string("&nbsp;");
}

CertTime TimeOf(const CefTime& time) {
  CertTime t;
  // A time that can't be converted stays all zero, which CertTimeText shows as "Unspecified".
  if (cef_time_to_timet(time) == 0) return t;
  t.year = time.year, t.month = time.month, t.day_of_month = time.day_of_month;
  t.hour = time.hour, t.minute = time.minute, t.second = time.second;
  return t;
}

}  // namespace

std::string CertificateTableHtml(CefRefPtr<CefSSLInfo> info) {
  CefRefPtr<CefX509Certificate> cert = info ? info->GetX509Certificate() : nullptr;
  std::string html =
      "X.509 Certificate Information:<table border=1><tr><th>Field</th><th>Value</th></tr>";
  const uint32_t status = info ? info->GetCertStatus() : 0;
  html += "<tr><td>Subject</td><td>" + PrincipalText(cert ? cert->GetSubject() : nullptr) +
          "</td></tr><tr><td>Issuer</td><td>" + PrincipalText(cert ? cert->GetIssuer() : nullptr) +
          "</td></tr><tr><td>Serial #*</td><td>" +
          BinaryText(cert ? cert->GetSerialNumber() : nullptr) + "</td></tr><tr><td>Status</td><td>" +
          CertStatusText(status) + "</td></tr><tr><td>Valid Start</td><td>" +
          CertTimeText(cert ? TimeOf(cert->GetValidStart()) : CertTime()) +
          "</td></tr><tr><td>Valid Expiry</td><td>" +
          CertTimeText(cert ? TimeOf(cert->GetValidExpiry()) : CertTime()) + "</td></tr>";
  if (cert) {
    CefX509Certificate::IssuerChainBinaryList der, pem;
    cert->GetDEREncodedIssuerChain(der);
    cert->GetPEMEncodedIssuerChain(pem);
    // The certificate goes in front of its issuers in both lists, so index 0 is the certificate
    // itself and the loop can pair DER and PEM by index.
    der.insert(der.begin(), cert->GetDEREncoded());
    pem.insert(pem.begin(), cert->GetPEMEncoded());
    // The DER list sets the number of row pairs; where the PEM list is shorter, its cell gets the
    // filler. PEM text is Base64-encoded once more, since BinaryText treats it as plain bytes.
    for (size_t i = 0; i < der.size(); ++i) {
      html += "<tr><td>DER Encoded*</td><td style=\"max-width:800px;overflow:scroll;\">" +
              BinaryText(der[i]) +
              "</td></tr><tr><td>PEM Encoded*</td><td style=\"max-width:800px;overflow:scroll;\">" +
              BinaryText(i < pem.size() ? pem[i] : nullptr) + "</td></tr>";
    }
  }
  return html + "</table> * Displayed value is base64 encoded.";
}

}  // namespace client
