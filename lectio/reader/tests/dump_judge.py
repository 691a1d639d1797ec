"""Compares the reader's object dump with qpdf --json: the same objects, by number,
and each a dictionary or a stream alike.

Usage: dump_judge.py PDF OUR_DUMP_FILE [PASSWORD]
Prints one line per disagreement and "agree N" (N objects) or "disagree".
"""
import json
import re
import subprocess
import sys
import xml.etree.ElementTree as ET


def main():
    pdf, dump = sys.argv[1], sys.argv[2]
    args = ["qpdf", "--json=2", "--json-key=qpdf", pdf]
    if len(sys.argv) > 3 and sys.argv[3]:
        args.insert(1, "--password=" + sys.argv[3])
    judged = {}
    objects = json.loads(subprocess.run(args, capture_output=True, text=True).stdout)["qpdf"][1]
    for key, body in objects.items():
        m = re.match(r"obj:(\d+) (\d+) R$", key)
        if not m or m.group(2) != "0":
            continue
        if "stream" in body:
            judged[int(m.group(1))] = "stream"
        elif isinstance(body.get("value"), dict):
            judged[int(m.group(1))] = "dict"
    with open(dump, encoding="utf-8") as f:
        root = ET.fromstring("<dump>" + f.read() + "</dump>")
    ours = {}
    for obj in root.findall("Obj"):
        ours[int(obj.get("num"))] = "stream" if obj.find("Stream") is not None else "dict"
    problems = []
    for num in sorted(set(judged) | set(ours)):
        if judged.get(num) != ours.get(num):
            problems.append("object %d: qpdf %s, ours %s" % (num, judged.get(num), ours.get(num)))
    for line in problems:
        print(line)
    print("agree %d" % len(ours) if not problems else "disagree")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
