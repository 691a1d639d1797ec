#!/usr/bin/python3
"""Judges encrypted packages with Debian's msoffcrypto-tool, independently of our code.

  ecma_judge.py decrypt PASSWORD FILE...   writes FILE.plain for each package: password
                                           verified, integrity (HMAC) checked, data
                                           decrypted, whatever the content
  ecma_judge.py office PASSWORD FILE...    the same through msoffcrypto's whole-document
                                           decrypt, which also wants a zip inside
  ecma_judge.py refuses PASSWORD FILE      exits 0 when the password is refused
"""
import sys

import msoffcrypto
from msoffcrypto.exceptions import InvalidKeyError
from msoffcrypto.method.ecma376_agile import ECMA376Agile


def load(path, password):
    office = msoffcrypto.OfficeFile(open(path, "rb"))
    office.load_key(password=password, verify_password=True)
    return office


def decrypt_any(office):
    info = office.info
    stream = office.file.openstream("EncryptedPackage")
    if not ECMA376Agile.verify_integrity(
        office.secret_key,
        info["keyDataSalt"],
        info["keyDataHashAlgorithm"],
        info["keyDataBlockSize"],
        info["encryptedHmacKey"],
        info["encryptedHmacValue"],
        stream,
    ):
        raise SystemExit("integrity check failed")
    stream.seek(0)
    return ECMA376Agile.decrypt(
        office.secret_key, info["keyDataSalt"], info["keyDataHashAlgorithm"], stream
    )


def main():
    command, password, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    if command in ("decrypt", "office"):
        for path in files:
            office = load(path, password)
            with open(path + ".plain", "wb") as out:
                if command == "office":
                    office.decrypt(out, verify_integrity=True)
                else:
                    out.write(decrypt_any(office))
        return 0
    if command == "refuses":
        try:
            load(files[0], password)
        except InvalidKeyError:
            return 0
        print("wrong password accepted")
        return 1
    return 2


sys.exit(main())
