// Reference transforms of package signatures: canonicalisation and the relationship
// transform; not part of the interface.
#pragma once

#include <tessel/Xml.h>

#include <set>
#include <string>

class IXmlTransform {
 public:
  virtual ~IXmlTransform() = default;
  // UTF-8 XML text in, UTF-8 text out.
  virtual std::string Apply(const std::string& xml) = 0;
  // Reads the parameters of the Transform element; called once before Apply.
  virtual void LoadParameters(const XmlUtils::CXmlNode& transform) = 0;

 protected:
  std::string m_algorithm;
};

class CXmlTransformC14N : public IXmlTransform {
 public:
  // Sets mode and comments from a canonicalisation URI (compared exactly); false, and no
  // mode, for any other text.
  bool SelectMode(const std::string& algorithm);
  // The input unchanged when no mode was selected.
  std::string Apply(const std::string& xml) override;
  // No parameters are read (no inclusive prefix list either).
  void LoadParameters(const XmlUtils::CXmlNode&) override {}

  int Mode() const { return m_mode; }
  bool Comments() const { return m_comments; }

 private:
  int m_mode = -1;
  bool m_comments = false;
};

class CXmlTransformRelationship : public IXmlTransform {
 public:
  CXmlTransformRelationship();
  const std::string& Algorithm() const { return m_algorithm; }
  // The Relationships element of the input's relationships named by SourceId, sorted by Id;
  // the empty element when the input does not parse.
  std::string Apply(const std::string& xml) override;
  // Every child's SourceId attribute, whatever the child's name.
  void LoadParameters(const XmlUtils::CXmlNode& transform) override;

 private:
  std::set<std::wstring> m_sourceIds;
};

// A new transform for the Algorithm URI, owned by the caller; null for unknown ones.
IXmlTransform* CreateXmlTransform(const std::string& algorithm);
