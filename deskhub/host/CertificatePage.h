// The cells of the certificate table the base client shows for a refused certificate.
//
// Threads: any; pure functions, nothing fails.
#pragma once

#include <cef/cef_ssl_info.h>

#include <cstdint>
#include <string>
#include <vector>

namespace client {

// A moment as the framework hands it: calendar fields, all 0 when unspecified.
struct CertTime {
  int year = 0, month = 0, day_of_month = 0, hour = 0, minute = 0, second = 0;
};

// Each set status flag's name followed by "<br/>", in flag order; "&nbsp;" when no
// named flag is set.
std::string CertStatusText(uint32_t flags);
// "March 5, 2021 09:07:03"; "Unspecified" for a zero time; "Invalid" as the month
// name outside 1 to 12.
std::string CertTimeText(const CertTime& time);
// The bytes in Base64; "&nbsp;" without a value (null).
std::string BytesToBase64Text(const std::vector<uint8_t>* bytes);
// The certificate table of the certificate-error page: subject, issuer, serial, status
// and validity, then a DER and a PEM row for the certificate and each of its issuers.
// The names are written as text; every cell is "&nbsp;" without a certificate.
std::string CertificateTableHtml(CefRefPtr<CefSSLInfo> info);

}  // namespace client
