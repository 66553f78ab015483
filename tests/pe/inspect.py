#!/usr/bin/env python3
"""Reads what tests/pe/check.sh checks of a PE file and prints it as KEY=VALUE lines:
the link time, the icon frames' sizes, the resources' languages, and whether the
installer's seal matches its bytes (the sealing rule re-done here independently: a
SHA-256 of the sealed length, with the PE checksum, the certificate-table entry and
the slot's length and digest taken as zeros)."""
import hashlib
import struct
import sys

data = open(sys.argv[1], 'rb').read()
pe = struct.unpack_from('<I', data, 60)[0]
sections_n = struct.unpack_from('<H', data, pe + 6)[0]
optional_size = struct.unpack_from('<H', data, pe + 20)[0]
optional = pe + 24
magic = struct.unpack_from('<H', data, optional)[0]
directories = optional + (112 if magic == 0x20B else 96)
sections = [struct.unpack_from('<8sIIII', data, optional + optional_size + 40 * i) for i in range(sections_n)]
print('timestamp=%d' % struct.unpack_from('<I', data, pe + 8)[0])


def file_offset(rva):
    for _, vsize, va, rsize, raw in sections:
        if va <= rva < va + max(vsize, rsize):
            return rva - va + raw
    raise SystemExit('rva %x in no section' % rva)


res_rva = struct.unpack_from('<I', data, directories + 16)[0]
base = file_offset(res_rva)
entries = []


def walk(at, path):
    named, ids = struct.unpack_from('<HH', data, at + 12)
    for i in range(named + ids):
        name, to = struct.unpack_from('<II', data, at + 16 + 8 * i)
        if to & 0x80000000:
            walk(base + (to & 0x7FFFFFFF), path + [name])
        else:
            rva, size = struct.unpack_from('<II', data, base + to)
            entries.append((path[0], path[1], name, rva, size))


walk(base, [])
print('languages=%s' % ','.join(sorted({'%04x' % lang for _, _, lang, _, _ in entries})))
sizes = []
for kind, _, _, rva, size in entries:
    if kind == 14:  # RT_GROUP_ICON: 6-byte header, 14-byte entries
        group = data[file_offset(rva):file_offset(rva) + size]
        count = struct.unpack_from('<H', group, 4)[0]
        sizes = sorted((group[6 + 14 * i] or 256) for i in range(count))
print('icon_sizes=%s' % ','.join(str(s) for s in sizes))

marker = b'kestrune:seal:v1'
slot = data.find(marker)
if slot < 0 or data.find(marker, slot + 1) >= 0:
    print('seal=no-single-marker')
else:
    covered = struct.unpack_from('<Q', data, slot + 16)[0]
    sealed = bytearray(data[:covered])
    for at, n in ((optional + 64, 4), (directories + 32, 8), (slot + 16, 40)):
        sealed[at:at + n] = bytes(n)
    good = hashlib.sha256(sealed).digest() == data[slot + 24:slot + 56]
    print('seal=%s' % ('matches' if good and covered == len(data) else 'differs'))
