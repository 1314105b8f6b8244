#!/usr/bin/env python3
"""Reads an Atom feed with feedparser and prints what it found, for the C++
tests to compare with what they rendered.

Exit status: 0 when the feed parsed as well-formed Atom 1.0, 1 when it did
not (the reason on standard output), 77 when feedparser is not installed.

Output: one line per value, "<scope> <key> <hex>", where scope is "feed" or
"entry", and hex is the value's UTF-8 bytes in hexadecimal (so that any text,
line breaks included, fits on one line). An "entry begin" line starts each
entry, in document order.
"""
import sys

try:
    import feedparser
except ImportError:
    print("feedparser is not installed")
    sys.exit(77)


def put(scope, key, value):
    print(scope, key, (value or "").encode("utf-8").hex())


def links(item):
    found = {}
    for link in item.get("links", []):
        found[link.get("rel", "")] = link.get("href", "")
    return found


def main(path):
    # Content as written: no sanitising, no resolving of relative addresses.
    feed = feedparser.parse(path, sanitize_html=False, resolve_relative_uris=False)
    if feed.bozo:
        print("not well-formed:", feed.bozo_exception)
        return 1
    if feed.version != "atom10":
        print("not Atom 1.0 but", repr(feed.version))
        return 1
    head = feed.feed
    put("feed", "id", head.get("id"))
    put("feed", "title", head.get("title"))
    put("feed", "updated", head.get("updated"))
    put("feed", "self", links(head).get("self"))
    put("feed", "alternate", links(head).get("alternate"))
    for entry in feed.entries:
        print("entry begin")
        put("entry", "id", entry.get("id"))
        put("entry", "title", entry.get("title"))
        put("entry", "author", entry.get("author"))
        put("entry", "published", entry.get("published"))
        put("entry", "updated", entry.get("updated"))
        put("entry", "link", links(entry).get("alternate"))
        contents = entry.get("content", [])
        if len(contents) != 1:
            print("entry with", len(contents), "contents")
            return 1
        put("entry", "content_type", contents[0].get("type"))
        put("entry", "content", contents[0].get("value"))
        # The e-mail address never goes into the feed.
        put("entry", "email", entry.get("author_detail", {}).get("email"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
