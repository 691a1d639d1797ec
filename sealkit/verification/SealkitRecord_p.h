// The state of one verified signature part and the checks behind CSealkit::Check; not part
// of the interface.
#pragma once

#include "PartDigests_p.h"

#include <sealkit/Certificate.h>
#include <sealkit/OOXMLVerifier.h>
#include <tessel/Xml.h>

#include <memory>
#include <string>
#include <vector>

class IFolder;

class CSealkitPrivate {
 public:
  int status = 1;
  std::string setupId;
  std::unique_ptr<ICertificate> certificate;
  std::string imageValid;
  std::string imageInvalid;
  IFolder* folder = nullptr;  // not owned; null in an empty record
  // The document's digests, shared by its records; a record made alone keeps its own.
  CPartDigests* digests = &ownDigests;
  std::wstring partName;
  std::string signingTime;
  XmlUtils::CXmlNode signature;

  void Check();

 private:
  CPartDigests ownDigests;

  void ReadSetupId();
  void ReadImages();
  // The first Object holding QualifyingProperties: its SignedProperties, or an invalid node.
  XmlUtils::CXmlNode SignedProperties() const;
  // False when the signed properties name a certificate digest that the certificate in
  // KeyInfo does not have.
  bool SigningCertificateMatches(const XmlUtils::CXmlNode& signedProperties);
  // False when an Object that the check reads is not covered by a SignedInfo reference.
  bool ReadObjectsAreSigned(const XmlUtils::CXmlNode& signedProperties) const;
  // 0 passed, 1 failed, 2 not verifiable.
  int CheckManifestReference(const XmlUtils::CXmlNode& reference);
  int CheckSignedInfoReference(const XmlUtils::CXmlNode& reference);
  int CheckSignatureValue();
  // False when the DER certificate is outside its validity period.
  bool CertificateInValidityPeriod(const std::vector<unsigned char>& der) const;
};
