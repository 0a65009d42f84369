#!/usr/bin/python3
# Reference key streams for the Telnet encryption unit tests, from the Debian
# python3-cryptography package: fbref.py cfb|ofb des|des3|cast KEY IV DATA (hex) -> hex.
import sys
import warnings

warnings.simplefilter("ignore")
from cryptography.hazmat.primitives.ciphers import Cipher, modes
try:
    from cryptography.hazmat.decrepit.ciphers.algorithms import CAST5, TripleDES
except ImportError:
    from cryptography.hazmat.primitives.ciphers.algorithms import CAST5, TripleDES

mode, cipher, key, iv, data = sys.argv[1:6]
key, iv, data = bytes.fromhex(key), bytes.fromhex(iv), bytes.fromhex(data)
if cipher == "des":
    alg = TripleDES(key * 3)
elif cipher == "des3":
    alg = TripleDES(key)
else:
    alg = CAST5(key)
m = modes.CFB(iv) if mode == "cfb" else modes.OFB(iv)
e = Cipher(alg, m).encryptor()
print((e.update(data) + e.finalize()).hex())
