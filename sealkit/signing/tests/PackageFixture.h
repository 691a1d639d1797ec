// Test helpers: small OOXML packages made from XML texts, on disk or zipped in memory.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

class IFolder;

namespace sealkit_testing {

// Part name (no leading '/') to its bytes.
using PackageParts = std::map<std::string, std::string>;

// A minimal word-processing package: content types, package relationships (officeDocument
// and core properties), the document with its relationships, an image and core properties.
PackageParts WordPackage();

// Writes the parts below `folder`, making the folders they need.
void WritePackage(const std::string& folder, const PackageParts& parts);
// Every file below `folder`, as part name to bytes.
PackageParts ReadPackage(const std::string& folder);

// The parts as zip archive bytes (tessel's archive), and back.
std::string ZipPackage(const PackageParts& parts);
PackageParts UnzipPackage(const std::string& zip);

// An archive folder over the zipped parts, and the parts of the archive it finishes with.
std::unique_ptr<IFolder> ZipFolder(const PackageParts& parts);
PackageParts FinishedParts(IFolder& folder);

// xmlsec1's verdict on a signature part with the certificate (PEM file) and the Id
// attributes declared; empty when it accepts the signature, else its output. The manifest
// references name parts of the package, which xmlsec1 cannot open: JudgeManifest checks them.
std::string XmlsecRejects(const std::string& signature, const std::string& certPath);
// xmlsec1's digests of the ordinary parts that the manifest of `signature` names (their URIs
// resolved against the unpacked package in `folder`), compared with the manifest's own; empty
// when all match and there is at least one, else the differences.
std::string XmlsecManifestMismatches(const std::string& folder, const std::string& signature);
// Python's independent check of every manifest digest of the signature part `signature` in
// the zipped package; empty when all match, else the mismatches.
std::string ManifestMismatches(const std::string& zipPath, const std::string& signature);

}  // namespace sealkit_testing
