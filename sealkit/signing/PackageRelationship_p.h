// Relationship records of a package and the relationships parts that hold them; not part of
// the interface.
#pragma once

#include <tessel/Xml.h>

#include <set>
#include <string>
#include <vector>

class IFolder;

class CPackageRelationship {
 public:
  std::wstring Id;
  std::wstring Type;
  std::wstring Target;
  std::wstring TargetMode;

  CPackageRelationship() = default;
  // Reads Id, Type, Target and TargetMode (each empty when absent) of a Relationship element.
  explicit CPackageRelationship(const XmlUtils::CXmlNode& node);

  // An empty TargetMode becomes "External" for targets starting "http", "www" or "ftp",
  // otherwise "Internal"; a value that was read stays as it is.
  void CheckTargetMode();
  // The Relationship empty-element tag with all four attributes, escaped.
  std::wstring GetXml() const;
};

class CPackageRelationshipList {
 public:
  CPackageRelationshipList() = default;
  // Reads the relationships part at `path` of the folder (not owned, must outlive the list);
  // with a filter only the relationships whose Id it holds. An unreadable part gives an
  // empty list.
  CPackageRelationshipList(const std::wstring& path, IFolder* folder,
                           const std::set<std::wstring>* filter = nullptr);

  void ReadNodes(const XmlUtils::CXmlNode& root, const std::set<std::wstring>* filter);

  // Sorts the records by Id (ordinal, equal Ids in document order) in place; the
  // Relationships element holding them.
  std::wstring GetXml();
  // The Transforms element of a signature reference to this part: the relationship
  // transform naming every record in the current order, then canonical XML 1.0.
  std::wstring GetTransforms() const;
  // The text of the relationships part at `path` once it points to the signature origin
  // part; false when the part needs no change (it already does, or it has no closing tag).
  bool MakeOriginRelationshipText(const std::wstring& path, std::string& text) const;
  // Writes that text to the part through the list's folder; false when the part needed it
  // and could not be written.
  bool AddOriginRelationship(const std::wstring& path) const;

  std::vector<CPackageRelationship> m_relationships;

 private:
  // An Id for a new relationship that no record has: "rId" and the number after `largest`.
  std::string FreeId(long largest) const;

  IFolder* m_folder = nullptr;
};
