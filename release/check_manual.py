#!/usr/bin/env python3
"""The manual as shipped: every picture it shows and every page or anchor it links to is
there, and every message it explains is one the program has (the language file's texts)."""
import configparser
import html.parser
import os
import sys


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.sources, self.links, self.ids, self.text = [], [], set(), []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if "id" in attrs:
            self.ids.add(attrs["id"])
        if tag == "img":
            self.sources.append(attrs.get("src", ""))
        if tag == "a" and "href" in attrs:
            self.links.append(attrs["href"])

    def handle_data(self, data):
        self.text.append(data)


def main(manual_dir, language_file):
    page = Page()
    with open(os.path.join(manual_dir, "index.html"), encoding="utf-8") as f:
        page.feed(f.read())
    text = " ".join(" ".join(page.text).split())
    failures = []
    if not page.sources:
        failures.append("the manual shows no picture")
    for src in page.sources:
        if not src or not os.path.isfile(os.path.join(manual_dir, src)):
            failures.append(f"picture missing: {src!r}")
    for href in page.links:
        if href.startswith("#"):
            if href[1:] not in page.ids:
                failures.append(f"link to a missing anchor: {href}")
        elif "://" not in href and not os.path.exists(os.path.join(manual_dir, href)):
            failures.append(f"link to a missing file: {href}")
    # Each message explained must read as the program shows it (placeholders aside).
    strings = configparser.RawConfigParser()
    strings.optionxform = str
    strings.read(language_file, encoding="latin-1")
    explained = 0
    for key in ("NO_MEMORY", "RAMDISK_CREATE_FAIL", "ADMIN_RIGHTS", "NOT_FROM_RAM", "IS_DESKTOP_FOLDER",
                "USER_CANCEL", "IN_USE", "SYSVAR_CHANGE", "CONFIRM_REBOOT", "SYNC_FAIL", "LETTER_TAKEN",
                "FOLDER_AT_BACKUP", "RELEASE_FAIL", "RELEASE_AT_RAM", "FORMAT_DISK", "REMOVE_DISK"):
        if not strings.has_option("Translations", key):
            failures.append(f"the language file has no {key}")
            continue
        message = strings.get("Translations", key)
        for part in message.split("%??%"):
            part = " ".join(part.split())
            if part and part not in text:
                failures.append(f"{key} is not explained as the program words it: {part!r}")
        explained += 1
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print(f"ok: {len(page.sources)} pictures, {len(page.links)} links, {explained} messages explained")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
