// What a refused secure load knows of the server's certificate: its status flags
// and the chain the server sent, as the framework hands them to OnCertificateError.
//
// Threads: any; the objects are read-only once made.
#pragma once

#include <cef/cef_base.h>
#include <cef/cef_time.h>
#include <cef/cef_values.h>

#include <vector>

// Status flags of a certificate (the framework's values).
enum cef_cert_status_t {
  CERT_STATUS_NONE = 0,
  CERT_STATUS_COMMON_NAME_INVALID = 1 << 0,
  CERT_STATUS_DATE_INVALID = 1 << 1,
  CERT_STATUS_AUTHORITY_INVALID = 1 << 2,
  CERT_STATUS_INVALID = 1 << 7,
};

// Net errors of refused certificates.
enum cef_cert_error_t {
  ERR_CERT_COMMON_NAME_INVALID = -200,
  ERR_CERT_DATE_INVALID = -201,
  ERR_CERT_AUTHORITY_INVALID = -202,
  ERR_CERT_INVALID = -207,
};

class CefX509CertPrincipal : public virtual CefBaseRefCounted {
 public:
  explicit CefX509CertPrincipal(const CefString& displayName) : displayName_(displayName) {}
  // The common name, else the organisation, else the organisational unit.
  CefString GetDisplayName() const { return displayName_; }

 private:
  CefString displayName_;
};

class CefX509Certificate : public virtual CefBaseRefCounted {
 public:
  struct Fields {
    CefRefPtr<CefX509CertPrincipal> subject, issuer;
    CefRefPtr<CefBinaryValue> serialNumber;
    CefTime validStart, validExpiry;
    CefRefPtr<CefBinaryValue> der, pem;
  };
  // chain[0] is the certificate itself, the rest its issuers in order.
  explicit CefX509Certificate(std::vector<Fields> chain) : chain_(std::move(chain)) {}

  CefRefPtr<CefX509CertPrincipal> GetSubject() const { return chain_[0].subject; }
  CefRefPtr<CefX509CertPrincipal> GetIssuer() const { return chain_[0].issuer; }
  CefRefPtr<CefBinaryValue> GetSerialNumber() const { return chain_[0].serialNumber; }
  CefTime GetValidStart() const { return chain_[0].validStart; }
  CefTime GetValidExpiry() const { return chain_[0].validExpiry; }
  CefRefPtr<CefBinaryValue> GetDEREncoded() const { return chain_[0].der; }
  CefRefPtr<CefBinaryValue> GetPEMEncoded() const { return chain_[0].pem; }
  size_t GetIssuerChainSize() const { return chain_.size() - 1; }
  typedef std::vector<CefRefPtr<CefBinaryValue>> IssuerChainBinaryList;
  void GetDEREncodedIssuerChain(IssuerChainBinaryList& chain) const {
    chain.clear();
    for (size_t i = 1; i < chain_.size(); ++i) chain.push_back(chain_[i].der);
  }
  void GetPEMEncodedIssuerChain(IssuerChainBinaryList& chain) const {
    chain.clear();
    for (size_t i = 1; i < chain_.size(); ++i) chain.push_back(chain_[i].pem);
  }

 private:
  std::vector<Fields> chain_;  // never empty
};

class CefSSLInfo : public virtual CefBaseRefCounted {
 public:
  CefSSLInfo(uint32_t status, CefRefPtr<CefX509Certificate> certificate)
      : status_(status), certificate_(certificate) {}
  uint32_t GetCertStatus() const { return status_; }
  // Null when the server's chain could not be read.
  CefRefPtr<CefX509Certificate> GetX509Certificate() const { return certificate_; }

 private:
  uint32_t status_;
  CefRefPtr<CefX509Certificate> certificate_;
};
