#!/usr/bin/env python3
"""Builds the text tables of resources/i18n/ from the translators' work files.

Input folder (first argument, default "i18n-work" at the repository root):
  keys.json               every key of the main table, in table order
  out-*.json              translated slices: key -> {"en", "sw", "fr", "es", "ar", "pt"}
  supplementary-en.json   the supplementary keys in their order, with their English texts
  out-supp.json           the supplementary keys translated, same shape as the slices

Output (second argument, default resources/i18n):
  en.json, sw.json, fr.json, es.json, ar.json, pt.json   key -> text, in keys.json order
  supplementary.json                                     key -> {lang: text}

Keys that no slice holds yet are left out and listed on stderr; the exit
status is 1 when anything is missing or a translation lost a placeholder,
so a half-finished merge is never mistaken for a complete one.
"""

import json
import re
import sys
from pathlib import Path

LANGUAGES = ["en", "sw", "fr", "es", "ar", "pt"]
PLACEHOLDER = re.compile(r"\{[A-Za-z0-9_]+\}")


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def check_entry(key, entry, problems):
    """Returns the entry when it has a non-empty text in every language."""
    if not isinstance(entry, dict):
        problems.append(f"{key}: not an object")
        return None
    for lang in LANGUAGES:
        text = entry.get(lang)
        if not isinstance(text, str) or not text.strip():
            problems.append(f"{key}: no text for {lang}")
            return None
    wanted = set(PLACEHOLDER.findall(entry["en"]))
    for lang in LANGUAGES[1:]:
        lost = wanted - set(PLACEHOLDER.findall(entry[lang]))
        if lost:
            problems.append(f"{key}: {lang} lacks {', '.join(sorted(lost))}")
    return entry


def write_json(path, data):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, indent=1)
        f.write("\n")


def main():
    root = Path(__file__).resolve().parent.parent
    src = Path(sys.argv[1]) if len(sys.argv) > 1 else root / "i18n-work"
    out = Path(sys.argv[2]) if len(sys.argv) > 2 else root / "resources" / "i18n"
    out.mkdir(parents=True, exist_ok=True)

    keys = load(src / "keys.json")
    merged = {}
    for part in sorted(src.glob("out-*.json")):
        if part.name == "out-supp.json":
            continue
        try:
            data = load(part)
        except (OSError, ValueError) as error:
            print(f"skipping {part.name}: {error}", file=sys.stderr)
            continue
        for key, entry in data.items():
            merged.setdefault(key, entry)

    problems = []
    missing = []
    tables = {lang: {} for lang in LANGUAGES}
    for key in keys:
        entry = merged.get(key)
        if entry is None:
            missing.append(key)
            continue
        entry = check_entry(key, entry, problems)
        if entry is None:
            missing.append(key)
            continue
        for lang in LANGUAGES:
            tables[lang][key] = entry[lang]
    extra = sorted(set(merged) - set(keys))

    for lang in LANGUAGES:
        write_json(out / f"{lang}.json", tables[lang])

    supp_order = load(src / "supplementary-en.json")
    supp_given = load(src / "out-supp.json") if (src / "out-supp.json").exists() else {}
    supplementary = {}
    for key, english in supp_order.items():
        entry = supp_given.get(key)
        entry = check_entry(key, entry, problems) if entry is not None else None
        if entry is None:
            missing.append(key)
            continue
        if entry["en"] != english:
            problems.append(f"{key}: English text differs from the given one")
        supplementary[key] = {lang: entry[lang] for lang in LANGUAGES}
    write_json(out / "supplementary.json", supplementary)

    print(f"main table: {len(tables['en'])} of {len(keys)} keys; "
          f"supplementary: {len(supplementary)} of {len(supp_order)} keys")
    for key in extra:
        print(f"ignored key not in keys.json: {key}", file=sys.stderr)
    for problem in problems:
        print(f"problem: {problem}", file=sys.stderr)
    for key in missing:
        print(f"missing: {key}", file=sys.stderr)
    return 1 if missing or problems else 0


if __name__ == "__main__":
    sys.exit(main())
