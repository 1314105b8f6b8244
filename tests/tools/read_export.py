#!/usr/bin/env python3
"""Reads a book's export with Python's own json or csv module and prints what
it found, for the C++ tests to compare with what they exported.

Usage: read_export.py FILE json|csv

Exit status: 0 when the file parsed, 1 when it did not (the reason on
standard output).

Output: an "entry begin" line for each entry, in file order, followed by one
line per field, "<name> <hex>", where hex is the value's UTF-8 bytes in
hexadecimal.
"""
import csv
import json
import sys


def put(name, value):
    print(name, value.encode("utf-8").hex())


def main(path, kind):
    # Strict: the file must be UTF-8 and every string whole.
    with open(path, encoding="utf-8", errors="strict", newline="") as f:
        text = f.read()
    if kind == "json":
        try:
            entries = json.loads(text)
        except ValueError as error:
            print("not JSON:", error)
            return 1
        if not isinstance(entries, list):
            print("not a list")
            return 1
        for entry in entries:
            print("entry begin")
            for name, value in entry.items():
                put(name, value)
        return 0
    with open(path, encoding="utf-8", errors="strict", newline="") as f:
        rows = list(csv.reader(f, strict=True))
    header = rows[0]
    for row in rows[1:]:
        if len(row) != len(header):
            print("a row of", len(row), "fields under a header of", len(header))
            return 1
        print("entry begin")
        for name, value in zip(header, row):
            put(name, value)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
