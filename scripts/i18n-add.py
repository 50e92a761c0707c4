#!/usr/bin/env python3
"""Adds text keys to the six tables of resources/i18n/ at their sorted place.

Usage: scripts/i18n-add.py NEW_KEYS.json
where NEW_KEYS.json maps each key to its texts: {"key": {"en": "...", "sw": "...",
"fr": "...", "es": "...", "ar": "...", "pt": "..."}}.

A key is placed before the first existing key that sorts after it, so work
done side by side merges cleanly. An existing key is left as it is (listed on
stderr). Every language must be given, and every placeholder of the English
text must appear in each translation.

Arabic's own count forms of a key already in the tables ("KEY_zero", "_one",
"_two", "_few", "_many") may be given for "ar" alone: no other language has
them (the plural lookup uses a form only where the language's table has it).
Its one and two forms may leave the number out ("منذ يومين").
"""

import json
import re
import sys
from pathlib import Path

LANGUAGES = ["en", "sw", "fr", "es", "ar", "pt"]
PLACEHOLDER = re.compile(r"\{[A-Za-z0-9_]+\}")
ARABIC_FORM = re.compile(r"^(.+)_(zero|one|two|few|many)$")
TABLES = Path(__file__).resolve().parent.parent / "resources" / "i18n"


def insert_sorted(table, key, text):
    items = list(table.items())
    at = next((i for i, (k, _) in enumerate(items) if k > key), len(items))
    items.insert(at, (key, text))
    return dict(items)


def main():
    arabic_only = {}
    new = json.loads(Path(sys.argv[1]).read_text(encoding="utf-8"))
    english = json.loads((TABLES / "en.json").read_text(encoding="utf-8"))
    for key, texts in list(new.items()):
        form = ARABIC_FORM.match(key)
        if list(texts) == ["ar"] and form and form.group(1) in english:
            wanted = set(PLACEHOLDER.findall(english[form.group(1)]))
            given = set(PLACEHOLDER.findall(texts["ar"]))
            spared = 1 if form.group(2) in ("one", "two") else 0
            if given - wanted or len(wanted - given) > spared:
                sys.exit(f"{key}: placeholders of ar differ from English")
            arabic_only[key] = texts["ar"]
            del new[key]
    for key, texts in new.items():
        missing = [lang for lang in LANGUAGES if not texts.get(lang)]
        if missing:
            sys.exit(f"{key}: no text for {', '.join(missing)}")
        wanted = set(PLACEHOLDER.findall(texts["en"]))
        for lang in LANGUAGES:
            if set(PLACEHOLDER.findall(texts[lang])) != wanted:
                sys.exit(f"{key}: placeholders of {lang} differ from English")
    for lang in LANGUAGES:
        path = TABLES / f"{lang}.json"
        table = json.loads(path.read_text(encoding="utf-8"))
        wanted = {key: texts[lang] for key, texts in new.items()}
        if lang == "ar":
            wanted.update(arabic_only)
        for key, text in wanted.items():
            if key in table:
                print(f"{lang}: {key} already there, kept", file=sys.stderr)
                continue
            table = insert_sorted(table, key, text)
        path.write_text(json.dumps(table, ensure_ascii=False, indent=1) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
