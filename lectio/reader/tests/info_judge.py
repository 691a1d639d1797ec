"""Judges the reader's document information of one PDF with mutool, qpdf and pikepdf.

Usage: info_judge.py PDF PASSWORD OUR_JSON_FILE OUR_PERMISSIONS
Prints one line per disagreement and exits 1 when there is any; prints "agree" else.
Run with Debian's interpreter (/usr/bin/python3), which sees python3-pikepdf.
"""
import json
import re
import subprocess
import sys

import pikepdf


def run(args):
    return subprocess.run(args, capture_output=True, text=True, errors="replace").stdout


def main():
    pdf, password, ours_file, our_permissions = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    with open(ours_file, encoding="utf-8") as f:
        ours = json.load(f)
    problems = []

    info = run(["mutool", "info", "-p", password, pdf] if password else ["mutool", "info", pdf])
    version = re.search(r"^PDF-(\d+\.\d+)", info, re.M)
    pages = re.search(r"^Pages: (\d+)", info, re.M)
    if not version or abs(float(version.group(1)) - ours["Version"]) > 1e-9:
        problems.append("version: mutool %s, ours %s" % (version and version.group(1), ours["Version"]))
    if not pages or int(pages.group(1)) != ours["NumberOfPages"]:
        problems.append("pages: mutool %s, ours %s" % (pages and pages.group(1), ours["NumberOfPages"]))
    mutool_encrypted = "Encryption object" in info

    shown = run(["qpdf", "--show-encryption", "--password=" + password, pdf])
    qpdf_encrypted = "File is not encrypted" not in shown
    if mutool_encrypted != qpdf_encrypted:
        problems.append("encryption: mutool %s, qpdf %s" % (mutool_encrypted, qpdf_encrypted))
    if not qpdf_encrypted or "Supplied password is owner password" in shown:
        expected = 28
    else:
        def allowed(what):
            return re.search("^%s: allowed" % what, shown, re.M) is not None
        expected = (4 if allowed("print low resolution") else 0) + \
                   (8 if allowed("modify other") else 0) + \
                   (16 if allowed("extract for any purpose") else 0)
    if expected != our_permissions:
        problems.append("permissions: qpdf %d, ours %d" % (expected, our_permissions))

    with pikepdf.open(pdf, password=password) as doc:
        docinfo = doc.trailer.get("/Info")
        for key in ("Title", "Author", "Subject", "Keywords", "Creator", "Producer"):
            value = docinfo.get("/" + key) if docinfo is not None else None
            judged = str(value) if isinstance(value, pikepdf.String) else None
            if judged != ours.get(key):
                problems.append("%s: pikepdf %r, ours %r" % (key, judged, ours.get(key)))

    for line in problems:
        print(line)
    print("agree" if not problems else "disagree")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
