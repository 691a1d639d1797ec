// Namespaces, algorithm and type URIs and content types of package signatures; not part of
// the interface.
#pragma once

namespace NSSignatureIds {

// Canonicalisation.
constexpr const char kC14N10[] = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
// The variants with comments keep XML comments in the canonical text; the plain ones drop them.
constexpr const char kC14N10Comments[] =
    "http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments";
constexpr const char kC14N11[] = "http://www.w3.org/2006/12/xml-c14n11";
constexpr const char kC14N11Comments[] = "http://www.w3.org/2006/12/xml-c14n11#WithComments";
// Exclusive canonicalisation writes only the namespaces an element visibly uses, while the
// inclusive forms also write inherited ones.
constexpr const char kExcC14N[] = "http://www.w3.org/2001/10/xml-exc-c14n#";
constexpr const char kExcC14NComments[] = "http://www.w3.org/2001/10/xml-exc-c14n#WithComments";

// Packages.
constexpr const char kRelationshipTransform[] =
    "http://schemas.openxmlformats.org/package/2006/RelationshipTransform";
constexpr const char kRelationshipsNamespace[] =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char kPackageSignatureNamespace[] =
    "http://schemas.openxmlformats.org/package/2006/digital-signature";
// Leads from the package relationships to the signature origin part.
constexpr const char kOriginRelationshipType[] =
    "http://schemas.openxmlformats.org/package/2006/relationships/digital-signature/origin";
// Leads from the origin part to a signature part.
constexpr const char kSignatureRelationshipType[] =
    "http://schemas.openxmlformats.org/package/2006/relationships/digital-signature/signature";

// XML Signature, XAdES and the Office signature information.
constexpr const char kSignatureNamespace[] = "http://www.w3.org/2000/09/xmldsig#";
// Type of the References to the package, Office and image Objects.
constexpr const char kObjectType[] = "http://www.w3.org/2000/09/xmldsig#Object";
// Also bound to the prefix xd in two places that must agree, or the digest of SignedProperties
// fails.
constexpr const char kXadesNamespace[] = "http://uri.etsi.org/01903/v1.3.2#";
// Carries no version, unlike the namespace above.
constexpr const char kSignedPropertiesType[] = "http://uri.etsi.org/01903#SignedProperties";
constexpr const char kSignatureInfoNamespace[] = "http://schemas.microsoft.com/office/2006/digsig";

// Content types.
constexpr const char kOriginContentType[] =
    "application/vnd.openxmlformats-package.digital-signature-origin";
constexpr const char kSignatureContentType[] =
    "application/vnd.openxmlformats-package.digital-signature-xmlsignature+xml";
// Stands in the Reference URI of each relationships part, whatever [Content_Types].xml says.
constexpr const char kRelationshipsContentType[] =
    "application/vnd.openxmlformats-package.relationships+xml";
// Used for parts with neither an Override nor a Default.
constexpr const char kDefaultContentType[] = "application/xml";

}  // namespace NSSignatureIds
