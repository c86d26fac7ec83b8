# Computes the values in SessionVectors.h apart from the C++ code: Python's `cryptography`
# package, following the secure channel step by step as libosdp (osdp_sc.c, osdp_phy.c) does
# it. Run: python3 tests/osdp/session_vectors.py
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
def ecb(k, b):
    e = Cipher(algorithms.AES(k), modes.ECB()).encryptor(); return e.update(b) + e.finalize()
def cbc(k, iv, b):
    e = Cipher(algorithms.AES(k), modes.CBC(iv)).encryptor(); return e.update(b) + e.finalize()
def crc16(b):
    c = 0x1D0F
    for x in b:
        c ^= x << 8
        for _ in range(8):
            c = ((c << 1) ^ 0x1021) & 0xFFFF if c & 0x8000 else (c << 1) & 0xFFFF
    return c
def mac(data, iv, m1, m2):
    d = bytearray(data)
    if len(d) % 16: d.append(0x80); d += bytes(-len(d) % 16)
    if len(d) > 16: iv = cbc(m1, iv, bytes(d[:-16]))[-16:]
    return cbc(m2, iv, bytes(d[-16:]))
def inv(b): return bytes(~x & 0xFF for x in b)
h = lambda b: ", ".join("0x%02X" % x for x in b)
scbk = bytes(range(0x30, 0x40))
rnda = bytes([0xB0,0xB1,0xB2,0xB3,0xB4,0xB5,0xB6,0xB7])
rndb = bytes([0x7A,0x6B,0x5C,0x4D,0x3E,0x2F,0x10,0x01])
senc = ecb(scbk, bytes([1,0x82]) + rnda[:6] + bytes(8))
smac1 = ecb(scbk, bytes([1,0x01]) + rnda[:6] + bytes(8))
smac2 = ecb(scbk, bytes([1,0x02]) + rnda[:6] + bytes(8))
client = ecb(senc, rnda + rndb)
server = ecb(senc, rndb + rnda)
rmac = ecb(smac2, ecb(smac1, server))
print("S-ENC", h(senc)); print("S-MAC1", h(smac1)); print("S-MAC2", h(smac2))
print("client", h(client)); print("server", h(server)); print("rmac", h(rmac))
def seal(hdr_addr, seq, scs_plain, scs_enc, code, data, chain_iv, enc_iv):
    typ = scs_enc if data else scs_plain
    body = bytes(data)
    if data:
        d = bytearray(data); d.append(0x80); d += bytes(-len(d) % 16)
        body = cbc(senc, enc_iv, bytes(d))
    n = 5 + 2 + 1 + len(body) + 4 + 2
    pkt = bytes([0x53, hdr_addr, n & 0xFF, n >> 8, 0x04 | 0x08 | seq, 2, typ, code]) + body
    m = mac(pkt, chain_iv, smac1, smac2)
    pkt += m[:4]
    c = crc16(pkt)
    return pkt + bytes([c & 0xFF, c >> 8]), m
# CP -> PD: osdp_POLL seq 1 to address 1, then PD -> CP osdp_RAW, then CP -> osdp_BUZ seq 2, PD ACK
poll, cmac1 = seal(0x01, 1, 0x15, 0x17, 0x60, b"", rmac, None)
raw, rmac1 = seal(0x81, 1, 0x16, 0x18, 0x50, bytes([0,1,26,0,0x10,0x20,0x30,0x40]), cmac1, inv(cmac1))
buz, cmac2 = seal(0x01, 2, 0x15, 0x17, 0x6A, bytes([0,2,2,0,1]), rmac1, inv(rmac1))
ack, rmac2 = seal(0x81, 2, 0x16, 0x18, 0x40, b"", cmac2, None)
print("poll", h(poll)); print("raw", h(raw)); print("buz", h(buz)); print("ack", h(ack))
