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

}  // namespace sealkit_testing
