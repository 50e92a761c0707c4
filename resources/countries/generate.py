#!/usr/bin/env python3
"""Regenerates countries.json, the country table that the application embeds.

Run it once by hand whenever the table should be refreshed, then commit the new
countries.json beside it:

    apt-get install iso-codes tzdata libphonenumber-dev qt6-base-dev g++ pkg-config
    python3 resources/countries/generate.py

Sources (all Debian packages):
- names and ISO codes: iso-codes, /usr/share/iso-codes/json/iso_3166-1.json
  (the common name where one is given, else the ISO name);
- currency names: iso-codes, /usr/share/iso-codes/json/iso_4217.json;
- time zones: tzdata, /usr/share/zoneinfo/zone.tab, in the file's order for each
  country (its most populous zone first);
- dial codes: libphonenumber (PhoneNumberUtil::GetCountryCodeForRegion);
- currencies of a country and their symbols: Qt's locale data (the currency of
  every locale of the territory, the territory's most likely language first;
  the symbol as an English locale of the territory writes it, else as the
  territory's own languages write it).
The two library look-ups run in locale_data.cpp, compiled here into a
temporary folder.

The rows are sorted by name, ignoring case and accents, which is the order in
which the application lists countries.
"""

import json
import os
import subprocess
import sys
import tempfile
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
ISO_3166 = "/usr/share/iso-codes/json/iso_3166-1.json"
ISO_4217 = "/usr/share/iso-codes/json/iso_4217.json"
ZONE_TAB = "/usr/share/zoneinfo/zone.tab"


def flag_emoji(code):
    return "".join(chr(0x1F1E6 + ord(ch) - ord("A")) for ch in code)


def sort_key(name):
    folded = unicodedata.normalize("NFKD", name)
    folded = "".join(ch for ch in folded if not unicodedata.combining(ch))
    return (folded.casefold(), name)


def read_zones():
    zones = {}
    with open(ZONE_TAB, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            parts = line.rstrip("\n").split("\t")
            code, zone = parts[0].strip().upper(), parts[2].strip()
            zones.setdefault(code, [])
            if zone and zone not in zones[code]:
                zones[code].append(zone)
    return zones


def library_data(codes):
    with tempfile.TemporaryDirectory() as tmp:
        exe = os.path.join(tmp, "locale_data")
        flags = subprocess.check_output(
            ["pkg-config", "--cflags", "--libs", "Qt6Core"], text=True).split()
        subprocess.check_call(
            ["g++", "-std=c++17", "-fPIC", os.path.join(HERE, "locale_data.cpp"),
             "-o", exe, *flags, "-lphonenumber"])
        out = subprocess.check_output([exe, *codes], text=True)
    rows = {}
    for line in out.splitlines():
        row = json.loads(line)
        rows[row["code"]] = row
    return rows


def main():
    with open(ISO_3166, encoding="utf-8") as f:
        countries = json.load(f)["3166-1"]
    with open(ISO_4217, encoding="utf-8") as f:
        currency_names = {c["alpha_3"]: c["name"] for c in json.load(f)["4217"]}
    zones = read_zones()
    codes = sorted(c["alpha_2"].upper() for c in countries)
    extra = library_data(codes)

    table = []
    for c in countries:
        code = c["alpha_2"].upper()
        name = c.get("common_name") or c["name"]
        lib = extra.get(code, {})
        currencies = []
        for cur in lib.get("currencies", []):
            cur_name = currency_names.get(cur["code"]) or cur.get("display_name") or cur["code"]
            currencies.append({"code": cur["code"], "name": cur_name, "symbol": cur["symbol"]})
        table.append({
            "code": code,
            "name": name,
            "dial_code": lib.get("dial_code", ""),
            "flag": flag_emoji(code),
            "time_zones": zones.get(code, []),
            "currencies": currencies,
        })
    table.sort(key=lambda row: sort_key(row["name"]))

    out_path = os.path.join(HERE, "countries.json")
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("[\n")
        f.write(",\n".join(json.dumps(row, ensure_ascii=False) for row in table))
        f.write("\n]\n")
    print(f"wrote {len(table)} countries to {out_path}", file=sys.stderr)


if __name__ == "__main__":
    main()
