#!/usr/bin/env python3
"""Regenerates names.json: every country's and currency's name of countries.json in
the five languages beside English (sw, fr, es, ar, pt).

Run it once by hand whenever the table should be refreshed, then commit the new
names.json beside it:

    apt-get install iso-codes
    python3 resources/countries/generate_names.py

Source: the translations of the iso-codes package (Debian; LGPL-2.1-or-later data),
the gettext catalogues iso_3166-1 (country names) and iso_4217 (currency names)
under /usr/share/locale, keyed by the English names of
/usr/share/iso-codes/json/iso_3166-1.json and iso_4217.json. A country takes the
translation of its common name where iso-codes gives one, else of its ISO name.
Portuguese is Brazilian (pt_BR, else pt).

The names written in OWN_NAMES below come first: the names the application's text
tables have used so far, the names iso-codes writes in an order a picker cannot use
("Congo, La République démocratique du"), and Kiswahili names for the countries and
currencies of the region and the common ones, which iso-codes mostly lacks. Where
neither has a name, the language has no entry and the application shows the English
name of countries.json. Only the Python standard library is needed.
"""

import gettext
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LOCALE_DIR = "/usr/share/locale"
ISO_3166 = "/usr/share/iso-codes/json/iso_3166-1.json"
ISO_4217 = "/usr/share/iso-codes/json/iso_4217.json"
LANGUAGES = {"sw": ["sw"], "fr": ["fr"], "es": ["es"], "ar": ["ar"], "pt": ["pt_BR", "pt"]}

# Names written by hand: {code: {language: name}}.
OWN_COUNTRY_NAMES = {
    "AE": {"sw": "Falme za Kiarabu"},
    "AF": {"sw": "Afghanistan"},
    "AM": {"sw": "Armenia"},
    "AO": {"sw": "Angola"},
    "AR": {"sw": "Ajentina"},
    "AS": {"sw": "Samoa ya Marekani"},
    "AT": {"sw": "Austria"},
    "AU": {"sw": "Australia"},
    "AX": {"fr": "Îles Åland"},
    "AZ": {"sw": "Azabajani"},
    "BD": {"sw": "Bangladeshi"},
    "BF": {"sw": "Burkina Faso"},
    "BG": {"sw": "Bulgaria"},
    "BH": {"sw": "Bahareni"},
    "BI": {"sw": "Burundi", "fr": "Burundi", "es": "Burundi", "ar": "بوروندي", "pt": "Burundi"},
    "BJ": {"sw": "Benin"},
    "BO": {"sw": "Bolivia"},
    "BR": {"sw": "Brazili"},
    "BW": {"sw": "Botswana"},
    "CC": {"fr": "Îles Cocos (Keeling)"},
    "CD": {"sw": "Jamhuri ya Kidemokrasia ya Kongo", "fr": "République démocratique du Congo", "es": "República Democrática del Congo", "ar": "جمهورية الكونغو الديمقراطية", "pt": "República Democrática do Congo"},
    "CG": {"sw": "Kongo"},
    "CI": {"sw": "Kodivaa"},
    "CL": {"sw": "Chile"},
    "CM": {"sw": "Kameruni"},
    "CN": {"sw": "China"},
    "CU": {"sw": "Kuba"},
    "CV": {"sw": "Kepuvede"},
    "CX": {"fr": "Île Christmas"},
    "CY": {"sw": "Saiprasi"},
    "CZ": {"sw": "Chekia"},
    "DE": {"sw": "Ujerumani"},
    "DJ": {"sw": "Jibuti"},
    "DK": {"sw": "Denmaki"},
    "EC": {"sw": "Ekwado"},
    "EG": {"sw": "Misri"},
    "EH": {"sw": "Sahara Magharibi"},
    "ER": {"sw": "Eritrea"},
    "ES": {"sw": "Uhispania"},
    "ET": {"sw": "Ethiopia", "fr": "Éthiopie", "es": "Etiopía", "ar": "إثيوبيا", "pt": "Etiópia"},
    "FI": {"sw": "Ufini"},
    "FJ": {"sw": "Fiji"},
    "FK": {"fr": "Îles Malouines (Falkland)"},
    "FM": {"fr": "Micronésie", "es": "Micronesia", "ar": "ميكرونيزيا", "pt": "Micronésia"},
    "GA": {"sw": "Gabon"},
    "GB": {"sw": "Uingereza", "fr": "Royaume-Uni", "es": "Reino Unido", "ar": "المملكة المتحدة", "pt": "Reino Unido"},
    "GE": {"sw": "Jojia"},
    "GH": {"sw": "Ghana"},
    "GM": {"sw": "Gambia"},
    "GN": {"sw": "Guinea"},
    "GQ": {"sw": "Guinea ya Ikweta"},
    "GR": {"sw": "Ugiriki"},
    "GW": {"sw": "Ginebisau"},
    "HK": {"sw": "Hong Kong"},
    "HT": {"sw": "Haiti"},
    "HU": {"sw": "Hungaria"},
    "ID": {"sw": "Indonesia"},
    "IE": {"sw": "Ayalandi"},
    "IL": {"sw": "Israeli"},
    "IN": {"sw": "India"},
    "IQ": {"sw": "Iraki"},
    "IR": {"sw": "Iran", "fr": "Iran", "es": "Irán", "ar": "إيران", "pt": "Irã"},
    "IS": {"sw": "Aisilandi"},
    "IT": {"sw": "Italia"},
    "JM": {"sw": "Jamaika"},
    "JO": {"sw": "Yordani"},
    "JP": {"sw": "Japani"},
    "KE": {"sw": "Kenya", "fr": "Kenya", "es": "Kenia", "ar": "كينيا", "pt": "Quênia"},
    "KH": {"sw": "Kambodia"},
    "KM": {"sw": "Komoro", "es": "Comoras"},
    "KP": {"sw": "Korea Kaskazini", "es": "Corea del Norte", "ar": "كوريا الشمالية"},
    "KR": {"sw": "Korea Kusini", "es": "Corea del Sur", "ar": "كوريا الجنوبية"},
    "KW": {"sw": "Kuwait"},
    "KZ": {"sw": "Kazakistani"},
    "LA": {"sw": "Laos", "fr": "Laos"},
    "LB": {"sw": "Lebanoni"},
    "LK": {"sw": "Sri Lanka"},
    "LR": {"sw": "Liberia"},
    "LS": {"sw": "Lesotho"},
    "LY": {"sw": "Libya"},
    "MA": {"sw": "Moroko"},
    "MD": {"ar": "مولدوفا"},
    "MG": {"sw": "Madagaska"},
    "ML": {"sw": "Mali"},
    "MM": {"sw": "Myanmar"},
    "MN": {"sw": "Mongolia"},
    "MR": {"sw": "Moritania"},
    "MU": {"sw": "Morisi"},
    "MV": {"sw": "Maldivi"},
    "MW": {"sw": "Malawi", "fr": "Malawi", "es": "Malaui", "ar": "مالاوي", "pt": "Malawi"},
    "MX": {"sw": "Meksiko"},
    "MY": {"sw": "Malesia"},
    "MZ": {"sw": "Msumbiji", "fr": "Mozambique", "es": "Mozambique", "ar": "موزمبيق", "pt": "Moçambique"},
    "NA": {"sw": "Namibia"},
    "NE": {"sw": "Niger"},
    "NG": {"sw": "Nigeria"},
    "NO": {"sw": "Norwei"},
    "NP": {"sw": "Nepali"},
    "NZ": {"sw": "Nyuzilandi"},
    "OM": {"sw": "Omani"},
    "PA": {"sw": "Panama"},
    "PE": {"sw": "Peru"},
    "PG": {"sw": "Papua Guinea Mpya"},
    "PH": {"sw": "Ufilipino"},
    "PK": {"sw": "Pakistani"},
    "PL": {"sw": "Polandi"},
    "PS": {"sw": "Palestina", "fr": "Palestine", "es": "Palestina", "pt": "Palestina"},
    "PT": {"sw": "Ureno"},
    "PY": {"sw": "Paragwai"},
    "QA": {"sw": "Katari"},
    "RE": {"sw": "Reunioni", "fr": "La Réunion"},
    "RO": {"sw": "Romania"},
    "RU": {"sw": "Urusi", "fr": "Russie", "es": "Rusia", "ar": "روسيا", "pt": "Rússia"},
    "RW": {"sw": "Rwanda", "fr": "Rwanda", "es": "Ruanda", "ar": "رواندا", "pt": "Ruanda"},
    "SA": {"sw": "Saudia"},
    "SB": {"fr": "Îles Salomon"},
    "SC": {"sw": "Shelisheli"},
    "SD": {"sw": "Sudan"},
    "SE": {"sw": "Uswidi"},
    "SG": {"sw": "Singapuri"},
    "SL": {"sw": "Siera Leoni"},
    "SN": {"sw": "Senegali"},
    "SO": {"sw": "Somalia", "fr": "Somalie", "es": "Somalia", "ar": "الصومال", "pt": "Somália"},
    "SS": {"sw": "Sudan Kusini", "fr": "Soudan du Sud", "es": "Sudán del Sur", "ar": "جنوب السودان", "pt": "Sudão do Sul"},
    "ST": {"sw": "Sao Tome na Principe"},
    "SY": {"sw": "Syria", "fr": "Syrie"},
    "SZ": {"sw": "Eswatini"},
    "TD": {"sw": "Chadi"},
    "TG": {"sw": "Togo"},
    "TH": {"sw": "Tailandi"},
    "TN": {"sw": "Tunisia"},
    "TR": {"sw": "Uturuki", "fr": "Turquie", "es": "Turquía", "ar": "تركيا", "pt": "Turquia"},
    "TW": {"sw": "Taiwan"},
    "TZ": {"sw": "Tanzania", "fr": "Tanzanie", "es": "Tanzania", "ar": "تنزانيا", "pt": "Tanzânia"},
    "UA": {"sw": "Ukraine"},
    "UG": {"sw": "Uganda", "fr": "Ouganda", "es": "Uganda", "ar": "أوغندا", "pt": "Uganda"},
    "US": {"sw": "Marekani", "fr": "États-Unis", "es": "Estados Unidos", "ar": "الولايات المتحدة", "pt": "Estados Unidos"},
    "UY": {"sw": "Urugwai"},
    "UZ": {"sw": "Uzibekistani"},
    "VE": {"sw": "Venezuela"},
    "VG": {"es": "Islas Vírgenes Británicas", "ar": "جزر فيرجن البريطانية"},
    "VI": {"fr": "Îles Vierges des États-Unis", "es": "Islas Vírgenes de los Estados Unidos", "ar": "جزر فيرجن الأمريكية"},
    "VN": {"sw": "Vietnam"},
    "YE": {"sw": "Yemeni"},
    "YT": {"sw": "Mayotte"},
    "ZA": {"sw": "Afrika Kusini"},
    "ZM": {"sw": "Zambia", "fr": "Zambie", "es": "Zambia", "ar": "زامبيا", "pt": "Zâmbia"},
    "ZW": {"sw": "Zimbabwe"},
}

OWN_CURRENCY_NAMES = {
    "AED": {"sw": "Dirham ya Falme za Kiarabu"},
    "AFN": {"sw": "Afghani ya Afghanistan"},
    "ANG": {"ar": "غيلدر الأنتيل الهولندية"},
    "AOA": {"sw": "Kwanza ya Angola"},
    "ARS": {"sw": "Peso ya Ajentina"},
    "AUD": {"sw": "Dola ya Australia"},
    "AWG": {"ar": "فلورن أروبي"},
    "AZN": {"fr": "Manat azerbaïdjanais", "es": "Manat azerbaiyano", "ar": "مانات أذربيجاني", "pt": "Manat azerbaijano"},
    "BDT": {"sw": "Taka ya Bangladeshi"},
    "BHD": {"sw": "Dinari ya Bahareni"},
    "BIF": {"sw": "Faranga ya Burundi", "fr": "Franc burundais", "es": "Franco burundés", "ar": "فرنك بوروندي", "pt": "Franco do Burundi"},
    "BRL": {"sw": "Reali ya Brazili"},
    "BTN": {"ar": "نغولتروم بوتاني"},
    "BWP": {"sw": "Pula ya Botswana"},
    "CAD": {"sw": "Dola ya Kanada"},
    "CDF": {"sw": "Faranga ya Kongo", "fr": "Franc congolais", "es": "Franco congoleño", "ar": "فرنك كونغولي", "pt": "Franco congolês"},
    "CHF": {"sw": "Faranga ya Uswisi"},
    "CNY": {"sw": "Yuan ya China"},
    "CVE": {"sw": "Eskudo ya Kepuvede", "ar": "إسكودو الرأس الأخضر"},
    "DJF": {"sw": "Faranga ya Jibuti"},
    "DKK": {"sw": "Krone ya Denmaki"},
    "DZD": {"sw": "Dinari ya Aljeria"},
    "EGP": {"sw": "Pauni ya Misri"},
    "ERN": {"sw": "Nakfa ya Eritrea"},
    "ETB": {"sw": "Bir ya Ethiopia"},
    "EUR": {"sw": "Yuro", "fr": "Euro", "es": "Euro", "ar": "يورو", "pt": "Euro"},
    "GBP": {"sw": "Pauni ya Uingereza", "fr": "Livre sterling", "es": "Libra esterlina", "ar": "جنيه إسترليني", "pt": "Libra esterlina"},
    "GHS": {"sw": "Sedi ya Ghana", "ar": "سيدي غاني"},
    "GMD": {"sw": "Dalasi ya Gambia", "ar": "دالاسي غامبي"},
    "GNF": {"sw": "Faranga ya Guinea", "es": "Franco guineano", "ar": "فرنك غيني", "pt": "Franco guineano"},
    "GTQ": {"ar": "كتزال غواتيمالي"},
    "HKD": {"sw": "Dola ya Hong Kong"},
    "IDR": {"sw": "Rupia ya Indonesia"},
    "ILS": {"sw": "Shekeli Mpya ya Israeli"},
    "INR": {"sw": "Rupia ya India"},
    "IQD": {"sw": "Dinari ya Iraki"},
    "IRR": {"sw": "Riali ya Iran"},
    "JOD": {"sw": "Dinari ya Yordani"},
    "JPY": {"sw": "Yeni ya Japani"},
    "KES": {"sw": "Shilingi ya Kenya", "fr": "Shilling kényan", "es": "Chelín keniano", "ar": "شلن كيني", "pt": "Xelim queniano"},
    "KHR": {"ar": "رييل كمبودي"},
    "KMF": {"sw": "Faranga ya Komoro", "es": "Franco comorense", "ar": "فرنك قمري", "pt": "Franco comoriano"},
    "KPW": {"sw": "Won ya Korea Kaskazini"},
    "KRW": {"sw": "Won ya Korea Kusini"},
    "KWD": {"sw": "Dinari ya Kuwait"},
    "LAK": {"fr": "Kip laotien", "es": "Kip laosiano", "ar": "كيب لاوي", "pt": "Kip laosiano"},
    "LBP": {"sw": "Pauni ya Lebanoni"},
    "LRD": {"sw": "Dola ya Liberia"},
    "LSL": {"sw": "Loti ya Lesotho"},
    "LYD": {"sw": "Dinari ya Libya"},
    "MAD": {"sw": "Dirham ya Moroko"},
    "MGA": {"sw": "Ariari ya Madagaska", "ar": "أرياري مدغشقري"},
    "MKD": {"ar": "دينار مقدوني"},
    "MRU": {"sw": "Ugwiya ya Moritania", "ar": "أوقية موريتانية"},
    "MUR": {"sw": "Rupia ya Morisi"},
    "MWK": {"sw": "Kwacha ya Malawi", "ar": "كواشا مالاوي"},
    "MXN": {"sw": "Peso ya Meksiko"},
    "MYR": {"sw": "Ringgit ya Malesia", "ar": "رينغيت ماليزي"},
    "MZN": {"sw": "Metikali ya Msumbiji", "ar": "متكال موزمبيقي"},
    "NAD": {"sw": "Dola ya Namibia"},
    "NGN": {"sw": "Naira ya Nigeria"},
    "NIO": {"ar": "كوردوبا نيكاراغوي"},
    "NOK": {"sw": "Krone ya Norwei"},
    "NZD": {"sw": "Dola ya Nyuzilandi"},
    "OMR": {"sw": "Riali ya Omani"},
    "PAB": {"ar": "بالبوا بنمي"},
    "PHP": {"sw": "Peso ya Ufilipino"},
    "PKR": {"sw": "Rupia ya Pakistani"},
    "PLN": {"sw": "Zloti ya Polandi"},
    "QAR": {"sw": "Riali ya Katari"},
    "RUB": {"sw": "Rubli ya Urusi"},
    "RWF": {"sw": "Faranga ya Rwanda", "fr": "Franc rwandais", "es": "Franco ruandés", "ar": "فرنك رواندي", "pt": "Franco ruandês"},
    "SAR": {"sw": "Riyali ya Saudia"},
    "SCR": {"sw": "Rupia ya Shelisheli"},
    "SDG": {"sw": "Pauni ya Sudan"},
    "SEK": {"sw": "Krona ya Uswidi"},
    "SGD": {"sw": "Dola ya Singapuri"},
    "SLL": {"sw": "Leoni ya Siera Leoni"},
    "SOS": {"sw": "Shilingi ya Somalia"},
    "SRD": {"ar": "دولار سورينامي"},
    "SSP": {"sw": "Pauni ya Sudan Kusini"},
    "STN": {"sw": "Dobra ya Sao Tome na Principe"},
    "SYP": {"sw": "Pauni ya Syria"},
    "SZL": {"sw": "Lilangeni ya Eswatini", "ar": "ليلانجيني سوازيلندي"},
    "THB": {"sw": "Baht ya Tailandi"},
    "TND": {"sw": "Dinari ya Tunisia"},
    "TRY": {"sw": "Lira ya Uturuki"},
    "TZS": {"sw": "Shilingi ya Tanzania", "fr": "Shilling tanzanien", "es": "Chelín tanzano", "ar": "شلن تنزاني", "pt": "Xelim tanzaniano"},
    "UAH": {"sw": "Hryvnia ya Ukraine"},
    "UGX": {"sw": "Shilingi ya Uganda", "fr": "Shilling ougandais", "es": "Chelín ugandés", "ar": "شلن أوغندي", "pt": "Xelim ugandense"},
    "USD": {"sw": "Dola ya Marekani", "fr": "Dollar des États-Unis", "es": "Dólar estadounidense", "ar": "دولار أمريكي", "pt": "Dólar americano"},
    "UZS": {"ar": "سوم أوزبكستاني"},
    "VES": {"fr": "Bolívar souverain", "es": "Bolívar soberano", "ar": "بوليفار سيادي", "pt": "Bolívar soberano"},
    "VND": {"sw": "Dong ya Vietnam"},
    "XAF": {"sw": "Faranga CFA ya Afrika ya Kati", "ar": "فرنك وسط أفريقي"},
    "XCD": {"sw": "Dola ya Karibi Mashariki"},
    "XOF": {"sw": "Faranga CFA ya Afrika Magharibi", "ar": "فرنك غرب أفريقي"},
    "XPF": {"sw": "Faranga ya CFP", "ar": "فرنك سي إف بي"},
    "YER": {"sw": "Riali ya Yemeni", "ar": "ريال يمني"},
    "ZAR": {"sw": "Randi ya Afrika Kusini"},
    "ZMW": {"sw": "Kwacha ya Zambia"},
}

# Kiswahili names for the remaining territories and currencies: place names as
# Kiswahili writes them ("Visiwa vya …", "… ya Ufaransa"), a currency as
# "<unit> ya <country>".
MORE_SWAHILI_COUNTRIES = {
    "BL": "Saint Barthélemy", "BQ": "Uholanzi ya Karibiani", "CW": "Kurakao",
    "DO": "Jamhuri ya Dominika", "FK": "Visiwa vya Falkland", "FM": "Mikronesia",
    "FO": "Visiwa vya Faroe", "GF": "Guiana ya Ufaransa",
    "GS": "Visiwa vya Georgia Kusini na Sandwich Kusini",
    "HM": "Kisiwa cha Heard na Visiwa vya McDonald", "IM": "Kisiwa cha Man",
    "IO": "Eneo la Uingereza katika Bahari Hindi", "KN": "Saint Kitts na Nevis",
    "LC": "Santa Lucia", "MF": "Saint Martin", "MH": "Visiwa vya Marshall",
    "MK": "Macedonia Kaskazini", "MP": "Visiwa vya Mariana vya Kaskazini",
    "NC": "Kaledonia Mpya", "NF": "Kisiwa cha Norfolk", "NI": "Nikaragwa", "NU": "Niue",
    "PF": "Polinesia ya Ufaransa", "PM": "Saint-Pierre na Miquelon", "PN": "Visiwa vya Pitcairn",
    "PR": "Puerto Rico", "PW": "Palau", "RS": "Serbia", "SB": "Visiwa vya Solomon",
    "SH": "Santa Helena", "SI": "Slovenia", "SJ": "Svalbard na Jan Mayen", "SK": "Slovakia",
    "SM": "San Marino", "SR": "Surinamu", "SX": "Sint Maarten",
    "TC": "Visiwa vya Turks na Caicos", "TF": "Maeneo ya Kusini ya Ufaransa", "TJ": "Tajikistani",
    "TK": "Tokelau", "TL": "Timor-Leste", "TM": "Turkmenistani", "TO": "Tonga",
    "TT": "Trinidad na Tobago", "TV": "Tuvalu", "UM": "Visiwa Vidogo vya Nje vya Marekani",
    "VA": "Mji wa Vatikani", "VC": "Saint Vincent na Grenadini",
    "VG": "Visiwa vya Virgin vya Uingereza", "VI": "Visiwa vya Virgin vya Marekani",
    "VU": "Vanuatu", "WF": "Wallis na Futuna", "WS": "Samoa",
}
MORE_SWAHILI_CURRENCIES = {
    "ALL": "Lek ya Albania", "AMD": "Dram ya Armenia", "ANG": "Guilder ya Antili za Uholanzi",
    "AWG": "Florin ya Aruba", "AZN": "Manat ya Azabajani", "BAM": "Mark ya Bosnia na Hezegovina",
    "BBD": "Dola ya Barbados", "BGN": "Lev ya Bulgaria", "BMD": "Dola ya Bermuda",
    "BND": "Dola ya Brunei", "BOB": "Boliviano ya Bolivia", "BSD": "Dola ya Bahama",
    "BTN": "Ngultrum ya Bhutan", "BYN": "Ruble ya Belarus", "BZD": "Dola ya Belize",
    "CLP": "Peso ya Chile", "COP": "Peso ya Kolombia", "CRC": "Colón ya Kostarika",
    "CUP": "Peso ya Kuba", "CZK": "Koruna ya Chekia", "DOP": "Peso ya Dominika",
    "FJD": "Dola ya Fiji", "FKP": "Pauni ya Visiwa vya Falkland", "GEL": "Lari ya Jojia",
    "GIP": "Pauni ya Gibraltar", "GTQ": "Quetzal ya Guatemala", "GYD": "Dola ya Guyana",
    "HNL": "Lempira ya Hondurasi", "HRK": "Kuna ya Kroatia", "HTG": "Gourde ya Haiti",
    "HUF": "Forint ya Hungaria", "ISK": "Krona ya Aisilandi", "JMD": "Dola ya Jamaika",
    "KGS": "Som ya Kirigizistani", "KHR": "Riel ya Kambodia", "KYD": "Dola ya Visiwa vya Cayman",
    "KZT": "Tenge ya Kazakistani", "LAK": "Kip ya Laos", "LKR": "Rupia ya Sri Lanka",
    "MDL": "Leu ya Moldova", "MKD": "Denar ya Macedonia Kaskazini", "MMK": "Kyat ya Myanmar",
    "MNT": "Tugrik ya Mongolia", "MOP": "Pataca ya Macau", "MVR": "Rufiyaa ya Maldivi",
    "NIO": "Córdoba ya Nikaragwa", "NPR": "Rupia ya Nepali", "PAB": "Balboa ya Panama",
    "PEN": "Sol ya Peru", "PGK": "Kina ya Papua New Guinea", "PYG": "Guarani ya Paragwai",
    "RON": "Leu ya Romania", "RSD": "Dinar ya Serbia", "SBD": "Dola ya Visiwa vya Solomon",
    "SHP": "Pauni ya Santa Helena", "SRD": "Dola ya Surinamu", "TJS": "Somoni ya Tajikistani",
    "TMT": "Manat ya Turkmenistani", "TOP": "Pa’anga ya Tonga", "TTD": "Dola ya Trinidad na Tobago",
    "TWD": "Dola ya Taiwan", "UYU": "Peso ya Urugwai", "UZS": "Som ya Uzbekistani",
    "VES": "Bolívar ya Venezuela", "VUV": "Vatu ya Vanuatu", "WST": "Tala ya Samoa",
}
for _code, _name in MORE_SWAHILI_COUNTRIES.items():
    OWN_COUNTRY_NAMES.setdefault(_code, {}).setdefault("sw", _name)
for _code, _name in MORE_SWAHILI_CURRENCIES.items():
    OWN_CURRENCY_NAMES.setdefault(_code, {}).setdefault("sw", _name)


def catalogue(domain, languages):
    try:
        return gettext.translation(domain, LOCALE_DIR, languages)
    except OSError:
        return None


def translated(catalog, english_names):
    """The catalogue's translation of the first of the names it holds (a translation may be
    spelt as the English name, "Angola"), else None."""
    if catalog is None:
        return None
    entries = getattr(catalog, "_catalog", {})
    for name in english_names:
        if name and entries.get(name, "").strip():
            return entries[name].strip()
    return None


def main():
    with open(os.path.join(HERE, "countries.json"), encoding="utf-8") as f:
        countries = json.load(f)
    with open(ISO_3166, encoding="utf-8") as f:
        iso_countries = {row["alpha_2"]: row for row in json.load(f)["3166-1"]}
    with open(ISO_4217, encoding="utf-8") as f:
        iso_currencies = {row["alpha_3"]: row for row in json.load(f)["4217"]}

    currency_codes = sorted({c["code"] for row in countries for c in row["currencies"]})
    country_names = {row["code"]: {} for row in countries}
    currency_names = {code: {} for code in currency_codes}
    fell_back = {language: [] for language in LANGUAGES}

    for language, locales in LANGUAGES.items():
        countries_catalog = catalogue("iso_3166-1", locales)
        currencies_catalog = catalogue("iso_4217", locales)
        for row in countries:
            code = row["code"]
            iso = iso_countries.get(code, {})
            name = OWN_COUNTRY_NAMES.get(code, {}).get(language) or translated(
                countries_catalog, [iso.get("common_name"), iso.get("name"), row["name"]])
            if name:
                country_names[code][language] = name
            else:
                fell_back[language].append(code)
        for code in currency_codes:
            iso = iso_currencies.get(code, {})
            english = next(c["name"] for row in countries for c in row["currencies"] if c["code"] == code)
            name = OWN_CURRENCY_NAMES.get(code, {}).get(language) or translated(
                currencies_catalog, [iso.get("name"), english])
            if name:
                currency_names[code][language] = name
            else:
                fell_back[language].append(code)

    def block(names):
        lines = [f'  "{code}": {json.dumps(dict(sorted(by_language.items())), ensure_ascii=False)}'
                 for code, by_language in sorted(names.items())]
        return "{\n" + ",\n".join(lines) + "\n}"

    source = ("Country and currency names in sw, fr, es, ar and pt: translations of the iso-codes "
              "package (LGPL-2.1-or-later, catalogues iso_3166-1 and iso_4217) and names written "
              "for this table; made by generate_names.py.")
    text = ('{\n"source": ' + json.dumps(source) + ',\n"countries": ' + block(country_names)
            + ',\n"currencies": ' + block(currency_names) + "\n}\n")
    with open(os.path.join(HERE, "names.json"), "w", encoding="utf-8") as f:
        f.write(text)
    for language, codes in fell_back.items():
        print(f"{language}: {len(codes)} names fall back to English: {' '.join(codes)}", file=sys.stderr)


if __name__ == "__main__":
    main()
