#!/usr/bin/env python3
"""rntuple_check.py - reads the RNTuples of a ROOT file with its own parser, independent of rootio
and JSROOT, and checks every XXH3 checksum: the anchor's, the header, footer and page list
envelopes', and each page's; and that each cluster starts at the entry where the one before it
ends. Decompresses zstd through the system's libzstd and zlib blocks through Python's zlib, both
in ROOT's 9-byte block framing.

usage: rntuple_check.py [--json] FILE...

For each file it walks the records from fBEGIN to fEND, takes every ROOT::RNTuple key as an
anchor and prints a summary (or, with --json, one JSON object per file: records, anchors,
fields, columns, clusters with their pages). Exit status 0 when every check passed, 1 when one
failed (the reason on stderr), 2 on bad usage.
"""

import ctypes
import ctypes.util
import json
import struct
import sys
import zlib

import xxhash

_zstd = ctypes.CDLL(ctypes.util.find_library("zstd") or "libzstd.so.1")
_zstd.ZSTD_decompress.restype = ctypes.c_size_t
_zstd.ZSTD_decompress.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t]
_zstd.ZSTD_isError.restype = ctypes.c_uint
_zstd.ZSTD_isError.argtypes = [ctypes.c_size_t]


class CheckFailed(Exception):
    pass


def check(ok, what):
    if not ok:
        raise CheckFailed(what)


def xxh3(data):
    return xxhash.xxh3_64_intdigest(bytes(data))


def unzip(buf, length):
    """ROOT's compression blocks; stored as they are when the sizes are equal."""
    if len(buf) == length:
        return bytes(buf)
    out = bytearray()
    pos = 0
    while pos < len(buf):
        check(pos + 9 <= len(buf), "truncated compression block header")
        alg = bytes(buf[pos:pos + 2])
        c = int.from_bytes(buf[pos + 3:pos + 6], "little")
        u = int.from_bytes(buf[pos + 6:pos + 9], "little")
        body = bytes(buf[pos + 9:pos + 9 + c])
        check(len(body) == c, "truncated compression block")
        if alg == b"ZS":
            dst = ctypes.create_string_buffer(u)
            r = _zstd.ZSTD_decompress(dst, u, body, len(body))
            check(not _zstd.ZSTD_isError(r) and r == u, "zstd block does not inflate to its size")
            out += dst.raw
        elif alg == b"ZL":
            d = zlib.decompress(body)
            check(len(d) == u, "zlib block does not inflate to its size")
            out += d
        else:
            raise CheckFailed("unknown compression %r" % alg)
        pos += 9 + c
    check(len(out) == length, "blocks inflate to %d bytes, not %d" % (len(out), length))
    return bytes(out)


def records(data):
    """(offset, key fields) of every record from fBEGIN to fEND."""
    check(data[:4] == b"root", "not a ROOT file")
    version, begin = struct.unpack(">ii", data[4:12])
    large = version >= 1000000
    end = struct.unpack(">q" if large else ">i", data[12:20 if large else 16])[0]
    pos = begin
    out = []
    while pos < end:
        nbytes = struct.unpack(">i", data[pos:pos + 4])[0]
        if nbytes < 0:  # a free gap
            pos -= nbytes
            continue
        kversion, objlen, _datime, keylen, cycle = struct.unpack(">hiIhh", data[pos + 4:pos + 18])
        p = pos + 18
        if kversion > 1000:
            seekkey, seekpdir = struct.unpack(">qq", data[p:p + 16])
            p += 16
        else:
            seekkey, seekpdir = struct.unpack(">ii", data[p:p + 8])
            p += 8
        names = []
        for _ in range(3):
            n = data[p]
            p += 1
            if n == 255:
                n = struct.unpack(">i", data[p:p + 4])[0]
                p += 4
            names.append(data[p:p + n].decode("latin-1"))
            p += n
        check(seekkey == pos, "record at %d says it is at %d" % (pos, seekkey))
        out.append({"offset": pos, "nbytes": nbytes, "version": kversion, "objlen": objlen, "keylen": keylen,
                    "cycle": cycle, "class": names[0], "name": names[1], "title": names[2]})
        check(nbytes > 0, "record at %d has no length" % pos)
        pos += nbytes
    check(pos == end, "records end at %d, the file at %d" % (pos, end))
    return out


class Reader:
    def __init__(self, data):
        self.d = data
        self.p = 0

    def u(self, n):
        v = int.from_bytes(self.d[self.p:self.p + n], "little")
        self.p += n
        return v

    def i(self, n):
        v = int.from_bytes(self.d[self.p:self.p + n], "little", signed=True)
        self.p += n
        return v

    def string(self):
        n = self.u(4)
        s = self.d[self.p:self.p + n].decode("utf-8")
        self.p += n
        return s

    def frame(self, want_list):
        start = self.p
        size = self.i(8)
        check((size < 0) == want_list, "expected a %s frame at %d" % ("list" if want_list else "record", start))
        n = self.u(4) if want_list else None
        return start + abs(size), n

    def locator(self):
        size = self.i(4)
        check(size >= 0, "non-standard locator")
        return {"size": size, "offset": self.u(8)}


def envelope(data, want_type, what):
    check(len(data) >= 16, "%s envelope too short" % what)
    word = int.from_bytes(data[:8], "little")
    check(word & 0xFFFF == want_type, "%s envelope has type %d" % (what, word & 0xFFFF))
    check(word >> 16 == len(data), "%s envelope says %d bytes, has %d" % (what, word >> 16, len(data)))
    stored = int.from_bytes(data[-8:], "little")
    check(xxh3(data[:-8]) == stored, "%s envelope checksum mismatch" % what)
    return Reader(data[:-8]), stored


def schema(r, fields, columns):
    end, n = r.frame(True)
    for _ in range(n):
        rec_end, _ = r.frame(False)
        f = {"field_version": r.u(4), "type_version": r.u(4), "parent": r.u(4), "role": r.u(2), "flags": r.u(2)}
        f.update(name=r.string(), type=r.string(), alias=r.string(), description=r.string())
        fields.append(f)
        r.p = rec_end
    r.p = end
    end, n = r.frame(True)
    for _ in range(n):
        rec_end, _ = r.frame(False)
        columns.append({"type": r.u(2), "bits": r.u(2), "field": r.u(4), "flags": r.u(2), "representation": r.u(2)})
        r.p = rec_end
    r.p = end
    for _ in range(2):  # alias columns, extra type information
        end, _ = r.frame(True)
        r.p = end


def read_anchor(data, rec):
    payload = unzip(data[rec["offset"] + rec["keylen"]:rec["offset"] + rec["nbytes"]], rec["objlen"])
    count, version = struct.unpack(">IH", payload[:6])
    check(count & 0x40000000, "anchor without a byte count")
    count &= ~0x40000000
    check(count == 2 + 64, "anchor object of %d bytes" % count)
    fields = payload[6:70]
    vals = struct.unpack(">HHHHQQQQQQQ", fields)
    stored = struct.unpack(">Q", payload[70:78])[0]
    check(xxh3(fields) == stored, "anchor checksum mismatch")
    keys = ["epoch", "major", "minor", "patch", "seek_header", "nbytes_header", "len_header", "seek_footer",
            "nbytes_footer", "len_footer", "max_key_size"]
    a = dict(zip(keys, vals))
    a["class_version"] = version
    return a


def read_ntuple(data, rec):
    a = read_anchor(data, rec)
    check(a["epoch"] == 1, "format epoch %d" % a["epoch"])
    header = unzip(data[a["seek_header"]:a["seek_header"] + a["nbytes_header"]], a["len_header"])
    r, header_sum = envelope(header, 1, "header")
    r.p = 8
    check(r.u(8) == 0, "header feature flags set")
    nt = {"anchor": a, "name": r.string(), "description": r.string(), "writer": r.string(), "fields": [],
          "columns": []}
    schema(r, nt["fields"], nt["columns"])
    footer = unzip(data[a["seek_footer"]:a["seek_footer"] + a["nbytes_footer"]], a["len_footer"])
    r, _ = envelope(footer, 2, "footer")
    r.p = 8
    check(r.u(8) == 0, "footer feature flags set")
    check(r.u(8) == header_sum, "footer names another header checksum")
    ext_end, _ = r.frame(False)
    ext_fields, ext_columns = [], []
    schema(r, ext_fields, ext_columns)
    check(not ext_fields and not ext_columns, "schema extension not empty")
    r.p = ext_end
    end, ngroups = r.frame(True)
    nt["cluster_groups"] = []
    nt["clusters"] = []
    for _ in range(ngroups):
        rec_end, _ = r.frame(False)
        g = {"min_entry": r.u(8), "entry_span": r.u(8), "clusters": r.u(4), "page_list_length": r.u(8)}
        g["page_list"] = r.locator()
        r.p = rec_end
        nt["cluster_groups"].append(g)
        loc = g["page_list"]
        pl = unzip(data[loc["offset"]:loc["offset"] + loc["size"]], g["page_list_length"])
        pr, _ = envelope(pl, 3, "page list")
        pr.p = 8
        check(pr.u(8) == header_sum, "page list names another header checksum")
        sums_end, nsum = pr.frame(True)
        summaries = []
        for _ in range(nsum):
            s_end, _ = pr.frame(False)
            first = pr.u(8)
            word = pr.u(8)
            summaries.append({"first_entry": first, "entries": word & ((1 << 56) - 1), "flags": word >> 56})
            pr.p = s_end
        pr.p = sums_end
        top_end, nclusters = pr.frame(True)
        check(nclusters == nsum == g["clusters"], "cluster counts disagree")
        for c in range(nclusters):
            outer_end, ncols = pr.frame(True)
            check(ncols == len(nt["columns"]), "cluster %d lists %d columns" % (c, ncols))
            cols = []
            for _ in range(ncols):
                inner_end, npages = pr.frame(True)
                pages = []
                for _ in range(npages):
                    n = pr.i(4)
                    loc = pr.locator()
                    page = {"elements": abs(n), "checksum": n < 0, **loc}
                    if n < 0:
                        body = data[loc["offset"]:loc["offset"] + loc["size"]]
                        stored = int.from_bytes(data[loc["offset"] + loc["size"]:loc["offset"] + loc["size"] + 8],
                                                "little")
                        check(xxh3(body) == stored, "page checksum mismatch at %d" % loc["offset"])
                    pages.append(page)
                col = {"element_offset": pr.i(8), "pages": pages}
                if col["element_offset"] >= 0:
                    col["compression"] = pr.u(4)
                pr.p = inner_end
                cols.append(col)
            pr.p = outer_end
            nt["clusters"].append({**summaries[c], "columns": cols})
        pr.p = top_end
    r.p = end
    # A reader places a cluster's entries from its first entry on: the entries of the clusters before it.
    before = 0
    for c, cluster in enumerate(nt["clusters"]):
        check(cluster["first_entry"] == before,
              "cluster %d starts at entry %d, after %d entries" % (c, cluster["first_entry"], before))
        before += cluster["entries"]
    nt["entries"] = before
    return nt


def check_file(path):
    data = open(path, "rb").read()
    recs = records(data)
    ntuples = [read_ntuple(data, rec) | {"key": rec["name"]} for rec in recs if rec["class"] == "ROOT::RNTuple"]
    check(ntuples, "no ROOT::RNTuple key")
    return {"file": path, "records": recs, "ntuples": ntuples}


def main(argv):
    as_json = "--json" in argv
    paths = [a for a in argv if a != "--json"]
    if not paths:
        print(next(line for line in __doc__.splitlines() if line.startswith("usage:")), file=sys.stderr)
        return 2
    status = 0
    for path in paths:
        try:
            result = check_file(path)
        except (CheckFailed, OSError, struct.error, ValueError) as err:
            print("rntuple_check.py: %s: %s" % (path, err), file=sys.stderr)
            status = 1
            continue
        if as_json:
            print(json.dumps(result))
        else:
            for nt in result["ntuples"]:
                pages = sum(len(col["pages"]) for c in nt["clusters"] for col in c["columns"])
                print("%s: %s: %d entries, %d fields, %d columns, %d clusters, %d pages, checksums good" %
                      (path, nt["key"], nt["entries"], len(nt["fields"]), len(nt["columns"]), len(nt["clusters"]),
                       pages))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
