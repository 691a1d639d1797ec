/*
 * Turns an algorithm URI into an object that rewrites XML text, either by canonicalising it or by
 * filtering package relationships. CreateXmlTransform settles the mode of a canonicalisation at
 * once. The relationship filter learns its ids only from LoadParameters, which therefore has to
 * run before Apply.
 */
#include "XmlTransform_p.h"

#include "PackageRelationship_p.h"
#include "SignatureIds_p.h"

#include <tessel/File.h>
#include <tessel/XmlCanonicalizator.h>

#include <memory>

namespace {

struct C14NChoice {
  const char* algorithm;
  int mode;
  bool comments;
};

const C14NChoice kC14NChoices[] = {
    {NSSignatureIds::kC14N10, XmlUtils::NSXmlCanonicalizator::C14N_1_0, false},
    {NSSignatureIds::kC14N10Comments, XmlUtils::NSXmlCanonicalizator::C14N_1_0, true},
    {NSSignatureIds::kC14N11, XmlUtils::NSXmlCanonicalizator::C14N_1_1, false},
    {NSSignatureIds::kC14N11Comments, XmlUtils::NSXmlCanonicalizator::C14N_1_1, true},
    {NSSignatureIds::kExcC14N, XmlUtils::NSXmlCanonicalizator::C14N_EXCLUSIVE_1_0, false},
    {NSSignatureIds::kExcC14NComments, XmlUtils::NSXmlCanonicalizator::C14N_EXCLUSIVE_1_0, true},
};

}  // namespace

bool CXmlTransformC14N::SelectMode(const std::string& algorithm) {
  for (const C14NChoice& choice : kC14NChoices) {
    if (algorithm == choice.algorithm) {
      m_mode = choice.mode;
      m_comments = choice.comments;
      return true;
    }
  }
  // A failed choice also clears an earlier one, so Apply then passes its input through.
  m_mode = -1;
  m_comments = false;
  return false;
}

std::string CXmlTransformC14N::Apply(const std::string& xml) {
  if (m_mode == -1) return xml;
  return XmlUtils::NSXmlCanonicalizator::Execute(xml, m_mode, m_comments);
}

CXmlTransformRelationship::CXmlTransformRelationship() {
  m_algorithm = NSSignatureIds::kRelationshipTransform;
}

void CXmlTransformRelationship::LoadParameters(const XmlUtils::CXmlNode& transform) {
  XmlUtils::CXmlNodes children;
  if (!transform.GetChilds(children)) return;
  // Children without a SourceId are skipped, and repeated ids fall together in the set.
  for (int i = 0; i < children.GetCount(); ++i) {
    const std::wstring id = children[i].GetAttribute(L"SourceId");
    if (!id.empty()) m_sourceIds.insert(id);
  }
}

std::string CXmlTransformRelationship::Apply(const std::string& xml) {
  CPackageRelationshipList list;
  XmlUtils::CXmlNode root;
  if (root.FromXmlStringA(xml)) list.ReadNodes(root, &m_sourceIds);
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(list.GetXml());
}

IXmlTransform* CreateXmlTransform(const std::string& algorithm) {
  // Built before the comparison because its constructor sets the URI to compare with. On a match
  // release() hands the object to the caller; otherwise the unique_ptr frees it.
  auto relationship = std::make_unique<CXmlTransformRelationship>();
  if (algorithm == relationship->Algorithm()) return relationship.release();
  auto c14n = std::make_unique<CXmlTransformC14N>();
  if (c14n->SelectMode(algorithm)) return c14n.release();
  return nullptr;
}
