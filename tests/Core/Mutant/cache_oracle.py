#!/usr/bin/env python3
"""The component registry's cache file, read and written from its layout
alone: a 16-byte magic, a key table, then folders, files, classes and
entries, each level a sequence of dictionaries ended by -1. All integers are
little-endian.

  cache_oracle.py read FILE         prints the tree as JSON
  cache_oracle.py write JSON FILE   writes the tree that JSON describes
  cache_oracle.py generate SEED JSON  a seeded tree of every stored type
  cache_oracle.py same JSON FILE    exit 0 when FILE holds JSON's tree
  cache_oracle.py keys FILE         the key table: number, bucket, name

A dictionary is {"capacity": c, "entries": [{"key", "type", "use", "value"}]}
where value is a nested dictionary (type 1), or the value's bytes in hex.
The tree is {"keys": {number: name}, "folders": [{"dict", "files": [{"dict",
"classes": [{"dict", "entries": [dict]}]}]}]}.
"""
import json
import struct
import sys

MAGIC = b"PexCacheWin32_32"
FIXED = {1: 4, 3: 4, 4: 4, 5: 8, 6: 1, 7: 16, 10: 8, 11: 8, 12: 16}


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("truncated at %d" % self.at)
        b = self.data[self.at:self.at + n]
        self.at += n
        return b

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def dictionary(self, keys):
        count = self.i32()
        if count == -1:
            return None
        capacity = self.i32()
        records = []
        for _ in range(count):
            number, word, size, typ, use = struct.unpack("<I4sHBB", self.take(12))
            records.append((keys[number], word, size, typ, use))
        entries = []
        for key, word, size, typ, use in records:
            if typ == 1:
                value = self.dictionary(keys)
            elif size > 4:
                value = self.take(size).hex()
            else:
                value = word[:size].hex()
            entries.append({"key": key, "type": typ, "use": use, "size": size, "value": value})
        return {"capacity": capacity, "entries": entries}

    def level(self, keys, depth):
        out = []
        while True:
            d = self.dictionary(keys)
            if d is None:
                return out
            node = {"dict": d}
            if depth < 3:
                node[["files", "classes", "entries"][depth]] = self.level(keys, depth + 1)
            out.append(node if depth < 3 else d)


def read(path):
    r = Reader(open(path, "rb").read())
    if r.take(16) != MAGIC:
        raise ValueError("magic")
    keys = {}
    for _ in range(r.i32()):
        number = r.i32()
        length = struct.unpack("<H", r.take(2))[0]
        name = r.take(length)
        assert name.endswith(b"\0")
        keys[number] = name[:-1].decode("latin-1")
    tree = {"keys": keys, "folders": r.level(keys, 0)}
    if r.at != len(r.data):
        raise ValueError("trailing bytes")
    return tree


class Writer:
    def __init__(self, numbers):
        self.out, self.numbers = bytearray(), numbers

    def dictionary(self, d):
        self.out += struct.pack("<ii", len(d["entries"]), d["capacity"])
        tails = []
        for e in d["entries"]:
            typ = e["type"]
            if typ == 1:
                size, word = 4, b"\0\0\0\0"
            else:
                raw = bytes.fromhex(e["value"])
                size = len(raw)
                assert FIXED.get(typ, size) == size
                word = raw.ljust(4, b"\0") if size <= 4 else b"\0\0\0\0"
                if size > 4:
                    tails.append(raw)
            self.out += struct.pack("<I4sHBB", self.numbers[e["key"]], word, size, typ, 1)
            if typ == 1:
                tails.append(e["value"])
        for t in tails:
            if isinstance(t, dict):
                self.dictionary(t)
            else:
                self.out += t

    def level(self, nodes, depth):
        for node in nodes:
            self.dictionary(node["dict"] if depth < 3 else node)
            if depth < 3:
                self.level(node[["files", "classes", "entries"][depth]], depth + 1)
        self.out += struct.pack("<i", -1)


def collect_keys(d, names):
    for e in d["entries"]:
        names.add(e["key"])
        if e["type"] == 1:
            collect_keys(e["value"], names)


def write(tree, path):
    names = set()

    def walk(nodes, depth):
        for node in nodes:
            collect_keys(node["dict"] if depth < 3 else node, names)
            if depth < 3:
                walk(node[["files", "classes", "entries"][depth]], depth + 1)

    walk(tree["folders"], 0)
    numbers = {name: i + 1 for i, name in enumerate(sorted(names))}
    w = Writer(numbers)
    w.out += MAGIC + struct.pack("<i", len(numbers))
    for name, number in sorted(numbers.items(), key=lambda kv: kv[1]):
        raw = name.encode("latin-1") + b"\0"
        w.out += struct.pack("<iH", number, len(raw)) + raw
    w.level(tree["folders"], 0)
    open(path, "wb").write(bytes(w.out))


def generate(seed):
    import random
    rnd = random.Random(seed)
    names = ["k%d_%s" % (i, "x" * rnd.randint(0, 40)) for i in range(30)] + ["Z" * 259]

    def value(typ, depth):
        if typ == 1:
            return dictionary(depth + 1)
        if typ in FIXED:
            return bytes(rnd.randint(0, 255) for _ in range(FIXED[typ])).hex()
        if typ == 8:
            return bytes(rnd.randint(0, 255) for _ in range(rnd.choice([1, 3, 4, 5, 300]))).hex()
        text = bytes(rnd.randint(1, 255) for _ in range(rnd.choice([0, 3, 4, 200])))
        return (text + b"\0").hex()

    def dictionary(depth, extra=()):
        keys = rnd.sample(names, rnd.randint(0, 6))
        entries = [{"key": k, "type": t, "use": 1, "value": v} for k, t, v in extra]
        for k in keys:
            if k in [e["key"] for e in entries]:
                continue
            typ = rnd.choice([3, 4, 5, 6, 7, 8, 9, 10, 11, 12] + ([1] if depth < 3 else []))
            entries.append({"key": k, "type": typ, "use": 1, "value": value(typ, depth)})
        return {"capacity": len(entries) + rnd.randint(0 if entries else 1, 5), "entries": entries}

    folders = []
    for f in range(rnd.randint(1, 3)):
        spec = ("/plugins/%d/" % f).encode() + b"\0"
        node = {"dict": dictionary(0, [("DirSpec", 8, spec.hex())]), "files": []}
        for _ in range(rnd.randint(0, 3)):
            file = {"dict": dictionary(0), "classes": []}
            for _ in range(rnd.randint(0, 2)):
                file["classes"].append({"dict": dictionary(0), "entries": [dictionary(0) for _ in range(rnd.randint(0, 3))]})
            node["files"].append(file)
        folders.append(node)
    return {"folders": folders}


def normal(tree):
    def d(x):
        if x is None:
            return None
        out = []
        for e in x["entries"]:
            out.append((e["key"], e["type"], e.get("use", 1), json.dumps(d(e["value"])) if e["type"] == 1 else e["value"]))
        # The capacity is room, not content: it grows when run-time values
        # join a dictionary that was read full. It holds every entry.
        assert x["capacity"] >= len(out) or x["capacity"] < 0
        return {"entries": sorted(out)}

    def level(nodes, depth):
        if depth == 3:
            return [d(n) for n in nodes]
        kid = ["files", "classes", "entries"][depth]
        return [{"dict": d(n["dict"]), kid: level(n[kid], depth + 1)} for n in nodes]

    return level(tree["folders"], 0)


if __name__ == "__main__":
    if sys.argv[1] == "generate":
        json.dump(generate(int(sys.argv[2])), open(sys.argv[3], "w"))
        sys.exit(0)
    if sys.argv[1] == "keys":
        # number, bucket (h = h * 33 + byte over the name and its NUL, mod 71), name
        for number, name in sorted(read(sys.argv[2])["keys"].items()):
            h = 0
            for b in name.encode("latin-1") + b"\0":
                h = (h * 33 + b) & 0xFFFFFFFF
            print(number, h % 71, name)
        sys.exit(0)
    if sys.argv[1] == "same":
        want = normal(json.load(open(sys.argv[2])))
        got = normal(read(sys.argv[3]))
        if want != got:
            def first(a, b, where):
                if type(a) != type(b) or not isinstance(a, (list, dict)):
                    return None if a == b else (where, a, b)
                if isinstance(a, dict):
                    for k in sorted(set(a) | set(b)):
                        d = first(a.get(k), b.get(k), where + "/" + str(k))
                        if d:
                            return d
                    return None
                for i in range(max(len(a), len(b))):
                    d = first(a[i] if i < len(a) else None, b[i] if i < len(b) else None, where + "/" + str(i))
                    if d:
                        return d
                return None
            print("first difference (want, got):", first(want, got, ""))
            sys.exit(1)
        sys.exit(0)
    if sys.argv[1] == "read":
        try:
            print(json.dumps(read(sys.argv[2]), sort_keys=True))
        except (ValueError, KeyError, AssertionError, struct.error) as e:
            print(json.dumps({"error": str(e)}))
    else:
        write(json.load(open(sys.argv[2])), sys.argv[3])
