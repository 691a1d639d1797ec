// The "_xmlsignatures" folder of a package: origin part, its relationships, the numbering of
// the signature parts and their content types; not part of the interface.
#pragma once

#include <string>

class IFolder;

namespace NSSignaturesFolder {

// Makes room for one more signature: removes every ".sigs" file and writes the origin part
// empty, keeps only the signature parts that the origin relationships name (renumbered sig1
// .. sigK in ordinal order of their old names), rewrites the origin relationships for K + 1
// parts and the content types for K + 1 signatures. K goes to `kept`. False as soon as one of
// these changes fails (the folder then holds the changes made so far: the caller undoes them).
bool Prepare(IFolder& folder, int& kept);

// "_xmlsignatures/sig<number>.xml".
std::wstring SignaturePartName(int number);

// The origin relationships part for the signatures 1 to count.
std::string OriginRelationshipsXml(int count);

// "[Content_Types].xml" with the "sigs" default and one override per signature 1 to count;
// false when the package has no readable content types (then nothing is written).
bool ContentTypesXml(IFolder& folder, int count, std::string& xml);

}  // namespace NSSignaturesFolder
