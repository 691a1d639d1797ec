"""Checks every manifest digest of a package signature, independently of sealkit.

Usage: judge_package_signature.py PACKAGE.zip SIGNATURE-PART-NAME
Ordinary parts are digested as stored; a relationships part through the relationship
transform (the named relationships, TargetMode filled in, sorted by Id) and canonical XML.
Prints one line per mismatch and exits with 1 when there is any.
"""
import base64
import hashlib
import sys
import urllib.parse
import xml.etree.ElementTree as ET
import zipfile

DSIG = "{http://www.w3.org/2000/09/xmldsig#}"
RELS = "http://schemas.openxmlformats.org/package/2006/relationships"
RELATIONSHIP_TRANSFORM = "http://schemas.openxmlformats.org/package/2006/RelationshipTransform"
HASHES = {
    "http://www.w3.org/2000/09/xmldsig#sha1": "sha1",
    "http://www.w3.org/2001/04/xmlenc#sha256": "sha256",
    "http://www.w3.org/2001/04/xmldsig-more#sha384": "sha384",
    "http://www.w3.org/2001/04/xmlenc#sha512": "sha512",
}


def escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def transformed_relationships(data, source_ids):
    root = ET.fromstring(data)
    kept = []
    for rel in root.findall("{%s}Relationship" % RELS):
        if rel.get("Id", "") not in source_ids:
            continue
        target = rel.get("Target", "")
        mode = rel.get("TargetMode") or (
            "External" if target.startswith(("http", "www", "ftp")) else "Internal")
        kept.append((rel.get("Id", ""), rel.get("Type", ""), target, mode))
    kept.sort(key=lambda r: r[0].encode("utf-16-be"))
    text = '<Relationships xmlns="%s">' % RELS + "".join(
        '<Relationship Id="%s" Type="%s" Target="%s" TargetMode="%s"/>'
        % tuple(escape(v) for v in r) for r in kept) + "</Relationships>"
    return ET.canonicalize(text).encode("utf-8")


def main():
    package = zipfile.ZipFile(sys.argv[1])
    signature = ET.fromstring(package.read(sys.argv[2]))
    failures = 0
    checked = 0
    for obj in signature.findall(DSIG + "Object"):
        for ref in obj.iter(DSIG + "Reference"):
            uri = ref.get("URI", "")
            name = urllib.parse.unquote(uri.split("?")[0], errors="strict").lstrip("/")
            data = package.read(name)
            transform = ref.find(DSIG + "Transforms/" + DSIG + "Transform")
            if transform is not None and transform.get("Algorithm") == RELATIONSHIP_TRANSFORM:
                ids = {child.get("SourceId") for child in transform if child.get("SourceId")}
                data = transformed_relationships(data, ids)
            algorithm = HASHES[ref.find(DSIG + "DigestMethod").get("Algorithm")]
            expected = base64.b64encode(hashlib.new(algorithm, data).digest()).decode()
            actual = ref.findtext(DSIG + "DigestValue")
            checked += 1
            if actual != expected:
                failures += 1
                print("digest mismatch: %s (%s, expected %s)" % (uri, actual, expected))
    if checked == 0:
        print("no manifest references")
        failures += 1
    sys.exit(1 if failures else 0)


main()
