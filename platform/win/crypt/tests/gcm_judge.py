#!/usr/bin/python3
"""Opens a data-protection blob with python3-cryptography's AES-GCM, independently of
our code: gcm_judge.py KEYFILE BLOBFILE prints the plain bytes in hex."""
import struct
import sys

from cryptography.hazmat.primitives.ciphers.aead import AESGCM

key = open(sys.argv[1], "rb").read()
blob = open(sys.argv[2], "rb").read()
assert blob[:4] == b"KDP1"
(length,) = struct.unpack("<I", blob[4:8])
header = blob[: 8 + length]
nonce = blob[8 + length : 20 + length]
sealed = blob[20 + length :]
print(AESGCM(key).decrypt(nonce, sealed, header).hex())
