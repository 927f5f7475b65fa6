"""The real texts of the accuracy corpus, read from Debian's packages.

A document is (name, group, unit, text, lang). The group says what the
text is (Simplified or Traditional Chinese, Japanese, Korean, a rendered
table, or one of the other scripts that serve as negatives); the unit is
what the held-out split hashes, so that a page and its rendered tables, or
the pieces of one catalogue, land on the same side; lang is the text's
language (zh, ja, ko, or the catalogue's locale: ru, pl...).

Only the files of named Debian packages are read (the accuracy group of
scripts/debian-packages installs them), never whatever else a machine has
installed, and every source in sorted order: the same packages give the
same documents on every machine.
"""

import concurrent.futures
import functools
import gzip
import hashlib
import html.parser
import os
import pathlib
import re
import struct
import subprocess
import unicodedata

MAN_ROOT = pathlib.Path("/usr/share/man")
LOCALE_ROOT = pathlib.Path("/usr/share/locale")
FORTUNE_ROOT = pathlib.Path("/usr/share/games/fortunes")
FORTUNE_FILES = ("chinese", "song100", "tang300")
EDU_ROOT = pathlib.Path("/usr/share/doc/debian-edu-doc-zh-cn")

# Sources of other kinds of documents than the rest (Debian's guides and
# FAQ, as their HTML pages), added after the rules were made and held out
# whole: no rule has been fitted on them. Their units begin with this.
GUIDE_PREFIX = "guide-"
GUIDES = (
    ("maint-guide-zh-cn", pathlib.Path("/usr/share/doc/maint-guide-zh-cn/html"), "Simplified", "zh"),
    ("maint-guide-zh-tw", pathlib.Path("/usr/share/doc/maint-guide-zh-tw/html"), "Traditional",
     "zh"),
    ("debian-faq-ja", pathlib.Path("/usr/share/doc/debian/FAQ/ja"), "Japanese", "ja"),
    ("debian-faq-ko", pathlib.Path("/usr/share/doc/debian/FAQ/ko"), "Korean", "ko"),
)

# Lexicons, another kind of text again (entries of a dictionary: a word, its
# readings or its Hanja, a word or two of meaning), added with the deeper
# look's model and held out whole like the guides: the Japanese dictionary
# of the SKK input method (EUC-JP) and the Korean hanja dictionary of
# libhangul (UTF-8). Their units begin with this.
LEXICON_PREFIX = "lexicon-"
LEXICONS = (
    ("skkdic", pathlib.Path("/usr/share/skk/SKK-JISYO.L"), "euc-jp", ";", "Japanese", "ja"),
    ("libhangul-data", pathlib.Path("/usr/share/libhangul/hanja/hanja.txt"), "utf-8", "#",
     "Korean", "ko"),
)
# Documents of a lexicon at most, spread over it.
PIECES_A_LEXICON = 60
# Sources held out whole.
HELD_OUT_PREFIXES = (GUIDE_PREFIX, LEXICON_PREFIX)

# Korean beside its catalogues, which are few: the word list of hunspell-ko
# (a word a line, in conjoining jamo, its affix flags after a slash), as
# syllables, spread over it. Added to the fit part whole, for the model of
# Korean to be fitted on more words than the catalogues hold; no score is
# read off it. Its units begin with this.
FIT_PREFIX = "fit-"
WORD_LISTS = (
    ("hunspell-ko", pathlib.Path("/usr/share/hunspell/ko.dic"), "Korean", "ko"),
)
# Documents of a word list at most, spread over it: about as many words as
# the catalogues' Korean has characters, so neither outweighs the other.
PIECES_A_WORD_LIST = 16

DOCUMENT_BYTES = 16 * 1024  # UTF-8 bytes of one document cut from a longer text
# Pieces of one catalogue at most: a few long catalogues (language and region
# names) would otherwise outweigh the rest of their language.
PIECES_A_CATALOGUE = 4
# The other scripts are negatives: the first piece of each catalogue does.
NEGATIVE_PIECES_A_CATALOGUE = 1

# The packages whose translation catalogues are read: rich in them (zh_CN,
# zh_TW, ja, ko and the other scripts' locales), and all in the accuracy group
# of scripts/debian-packages.
CATALOGUE_PACKAGES = (
    "apt", "bash", "binutils-common", "coreutils", "cpio", "debconf-i18n", "diffutils", "dpkg",
    "e2fsprogs-l10n", "findutils", "gawk", "gettext", "gettext-base", "git", "gnupg-l10n", "grep",
    "iso-codes", "libapt-pkg6.0", "libc-l10n", "libglib2.0-data", "libgpg-error-l10n",
    "libparted-i18n", "login", "make", "man-db", "mc-data", "nano", "procps", "psmisc", "sed",
    "shared-mime-info", "tar", "util-linux-locales", "wget", "xz-utils",
)

# Catalogues by locale, and the group their text belongs to.
CJK_LOCALES = {
    "zh_CN": "Simplified", "zh_Hans": "Simplified",
    "zh_TW": "Traditional", "zh_HK": "Traditional", "zh_Hant": "Traditional",
    "ja": "Japanese",
    "ko": "Korean",
}
NEGATIVE_LOCALES = {
    "fr": "Western", "de": "Western", "es": "Western", "pt": "Western",
    "pl": "Central European", "cs": "Central European", "hu": "Central European",
    "ru": "Cyrillic", "uk": "Cyrillic", "bg": "Cyrillic",
    "el": "Greek",
    "he": "Hebrew",
    "ar": "Arabic",
    "th": "Thai",
    "vi": "Vietnamese",
    "tr": "Turkish",
}

BOX_DRAWING = re.compile("[\u2500-\u257f]")

# The terminal widths that each page with tables is rendered at: one page's
# tables give several files (the unit stays the page's, so they share its side
# of the split).
TABLE_WIDTHS = (60, 80, 100, 120)


def listed_files(package):
    """What dpkg says the package installed. A library installed for several
    architectures is asked about as the native one's."""
    for name in (package, f"{package}:{native_architecture()}"):
        done = subprocess.run(["dpkg-query", "-L", name], capture_output=True, text=True,
                              check=False)
        if done.returncode == 0:
            return done.stdout.splitlines()
    raise SystemExit(f"accuracy: the Debian package {package} is not installed"
                     " (scripts/ensure-packages accuracy installs it)")


@functools.cache
def native_architecture():
    return subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                          check=True).stdout.strip()


def package_files(package, under):
    """The regular files that the Debian package installed under a folder,
    sorted: pages that other packages put beside them are not this corpus.
    A listed file that is not there stops the run: a dpkg path-exclude (as
    slim container images have for man pages and locales) would otherwise
    give a smaller corpus with nothing to say so."""
    listed = [p for p in listed_files(package) if p.startswith(f"{under}/")]
    if absent := [p for p in listed if not os.path.lexists(p)]:
        raise SystemExit(f"accuracy: {len(absent)} of the files that {package} installed under"
                         f" {under} are not there (e.g. {absent[0]}): does a path-exclude in"
                         " /etc/dpkg/dpkg.cfg.d drop them? (apt-get install --reinstall"
                         f" {package} once it is taken out)")
    return sorted(pathlib.Path(p) for p in listed if os.path.isfile(p) and not os.path.islink(p))


def pieces(parts, size=DOCUMENT_BYTES, joiner="\n"):
    """Consecutive parts joined into pieces of about size UTF-8 bytes."""
    piece, have = [], 0
    for part in parts:
        piece.append(part)
        have += len(part.encode("utf-8")) + 1
        if have >= size:
            yield joiner.join(piece) + "\n"
            piece, have = [], 0
    if piece:
        yield joiner.join(piece) + "\n"


def spread(items, most):
    """At most `most` of items, evenly spread over them."""
    if len(items) <= most:
        return items
    return [items[i * len(items) // most] for i in range(most)]


# --- man pages -------------------------------------------------------------

def man_sources(package, lang):
    """(page name, roff source) for each page the package installs for lang."""
    for page in package_files(package, MAN_ROOT / lang):
        raw = page.read_bytes()
        if page.suffix == ".gz":
            raw = gzip.decompress(raw)
        yield f"man-{lang}-{page.parent.name}-{page.name.removesuffix('.gz')}", raw.decode("utf-8")


def language(locale):
    return locale.split("_")[0]


def man_documents(package, lang, group):
    for name, text in man_sources(package, lang):
        yield name, group, name, text, language(lang)


def render(source, width):
    """The page as man shows it on a UTF-8 terminal of that many columns,
    tables drawn with box characters, without the bold and underline
    escapes."""
    done = subprocess.run(["groff", "-K", "utf8", "-t", "-Tutf8", "-mandoc", "-P-cbou",
                           f"-rLL={width}n", f"-rLT={width}n"],
                          input=source.encode("utf-8"), capture_output=True, check=False,
                          env={**os.environ, "LC_ALL": "C.UTF-8"})
    return done.stdout.decode("utf-8") if done.returncode == 0 else ""


def table_documents(package, lang, group):
    """The pages whose tbl tables render as box drawing, rendered at each
    width. Their unit is the page's, so a page and its renderings fall on the
    same side. groff runs a page a process, several at once."""
    jobs = [(name, source, width) for name, source in man_sources(package, lang)
            if re.search(r"^\.TS", source, re.M) for width in TABLE_WIDTHS]
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        texts = list(pool.map(lambda job: render(job[1], job[2]), jobs))
    for (name, _, width), text in zip(jobs, texts):
        if BOX_DRAWING.search(text):
            yield (f"table{name.removeprefix('man')}-w{width}", group, name, text,
                   language(lang))


# --- fortunes --------------------------------------------------------------

def fortune_documents():
    """Documents of consecutive fortunes, their terminal colour escapes taken
    out (display codes, not text). The fortunes that GBK can write whole make
    one stream of documents, the others (a no-break space, U+2027, a character
    of Extension B) their own, which GB18030 writes with 4-byte sequences."""
    colour = re.compile(r"\x1b\[[0-9;]*m?")
    for file in FORTUNE_FILES:
        text = colour.sub("", (FORTUNE_ROOT / file).read_text(encoding="utf-8"))
        fortunes = [f for f in text.split("\n%\n") if f.strip()]
        plain = [f for f in fortunes if writes(f, "gbk")]
        beyond = [f for f in fortunes if not writes(f, "gbk")]
        for number, piece in enumerate(pieces(plain, joiner="\n%\n")):
            name = f"fortune-{file}-{number:03d}"
            yield name, "Simplified", name, piece, "zh"
        # Shorter documents: these fortunes are few.
        for number, piece in enumerate(pieces(beyond, size=DOCUMENT_BYTES // 4, joiner="\n%\n")):
            name = f"fortune-{file}-beyond-gbk-{number:03d}"
            yield name, "Simplified", name, piece, "zh"


def writes(text, codec):
    try:
        text.encode(codec)
        return True
    except UnicodeEncodeError:
        return False


# --- debian-edu-doc-zh-cn --------------------------------------------------

class _Text(html.parser.HTMLParser):
    """The text of an HTML page: tags dropped, blocks on lines of their own,
    scripts and styles left out."""
    BLOCKS = {"p", "div", "br", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "pre",
              "dt", "dd", "table", "title", "section", "td", "th"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.out, self.skip = [], 0

    def handle_starttag(self, tag, attrs):
        if tag in ("script", "style"):
            self.skip += 1
        elif tag in self.BLOCKS:
            self.out.append("\n")

    def handle_endtag(self, tag):
        if tag in ("script", "style"):
            self.skip = max(0, self.skip - 1)
        elif tag in self.BLOCKS:
            self.out.append("\n")

    def handle_data(self, data):
        if not self.skip:
            self.out.append(data)


def html_text(page):
    parser = _Text()
    parser.feed(page)
    lines = (" ".join(line.split()) for line in "".join(parser.out).splitlines())
    return [line for line in lines if line]


def edu_documents():
    for page in package_files("debian-edu-doc-zh-cn", EDU_ROOT):
        if page.suffix != ".html":
            continue
        release = page.stem.removeprefix("debian-edu-").removesuffix("-manual")
        lines = html_text(page.read_text(encoding="utf-8"))
        for number, piece in enumerate(pieces(lines)):
            name = f"edu-{release}-{number:03d}"
            yield name, "Simplified", name, piece, "zh"


# --- Debian's guides, held out ---------------------------------------------

def guide_documents(package, root, group, lang):
    """The pages of a guide, a document of about 16 KiB at a time; each page
    its own unit."""
    for page in package_files(package, root):
        if page.suffix != ".html":
            continue
        lines = html_text(page.read_text(encoding="utf-8"))
        unit = f"{GUIDE_PREFIX}{package}-{page.stem}"
        for number, piece in enumerate(pieces(lines)):
            yield f"{unit}-{number:03d}", group, unit, piece, lang


# --- lexicons, held out ----------------------------------------------------

def lexicon_documents(package, path, codec, comment, group, lang):
    """Documents of about 16 KiB of a dictionary's entries, spread over it;
    each its own unit."""
    if path not in package_files(package, path.parent):
        raise SystemExit(f"accuracy: {package} has no {path}")
    lines = [line for line in path.read_bytes().decode(codec).splitlines()
             if line and not line.startswith(comment)]
    for number, piece in enumerate(spread(list(pieces(lines)), PIECES_A_LEXICON)):
        name = f"{LEXICON_PREFIX}{package}-{number:03d}"
        yield name, group, name, piece, lang


# --- word lists, fitted on whole -------------------------------------------

def word_list_documents(package, path, group, lang):
    """Documents of about 16 KiB of a hunspell word list's words, spread over
    it; each its own unit. The count on the first line and each word's flags
    are not text."""
    if path not in package_files(package, path.parent):
        raise SystemExit(f"accuracy: {package} has no {path}")
    lines = path.read_text(encoding="utf-8").splitlines()[1:]
    words = [unicodedata.normalize("NFC", line.split("/")[0]) for line in lines]
    for number, piece in enumerate(spread(list(pieces(w for w in words if w)),
                                          PIECES_A_WORD_LIST)):
        name = f"{FIT_PREFIX}{package}-{number:03d}"
        yield name, group, name, piece, lang


# --- translation catalogues ------------------------------------------------

def catalogue_texts(path):
    """The translations of a .mo catalogue in its order, plural forms on lines
    of their own; the header entry (metadata, not text) left out."""
    data = path.read_bytes()
    order = {0x950412de: "<", 0xde120495: ">"}.get(struct.unpack("<I", data[:4])[0])
    if order is None:
        return []
    count, originals, translations = struct.unpack(order + "3I", data[8:20])

    def entry(table, i):
        length, offset = struct.unpack(order + "2I", data[table + 8 * i:table + 8 * i + 8])
        return data[offset:offset + length]
    pairs = [(entry(originals, i), entry(translations, i)) for i in range(count)]
    charset = "utf-8"
    for original, translation in pairs:
        if original == b"":
            match = re.search(rb"charset=([-\w]+)", translation)
            if match:
                charset = match.group(1).decode()
    texts = []
    for original, translation in pairs:
        if original == b"" or not translation:
            continue
        try:
            texts.append(translation.decode(charset).replace("\0", "\n"))
        except (UnicodeDecodeError, LookupError):
            return []
    return texts


PACKAGE_GROUPS = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "debian-packages"


def accuracy_group():
    """The packages of the accuracy group of scripts/debian-packages."""
    for line in PACKAGE_GROUPS.read_text().splitlines():
        words = line.split()
        if words and words[0] == "accuracy":
            return set(words[1:])
    return set()


def catalogue_files():
    """The .mo files of CATALOGUE_PACKAGES, by locale."""
    if missing := set(CATALOGUE_PACKAGES) - accuracy_group():
        raise SystemExit(f"accuracy: {', '.join(sorted(missing))} not in the accuracy group of"
                         f" {PACKAGE_GROUPS}, which installs what the corpus reads")
    found = {}
    for package in CATALOGUE_PACKAGES:
        for path in package_files(package, LOCALE_ROOT):
            if path.suffix == ".mo" and path.parent.name == "LC_MESSAGES":
                found.setdefault(path.parent.parent.name, []).append(path)
    return found


def catalogues(files):
    """The catalogues of one locale in sorted order, each file's content once
    (the iso-codes ones are there under two names)."""
    seen = set()
    for path in sorted(files):
        digest = hashlib.sha256(path.read_bytes()).digest()
        if digest not in seen:
            seen.add(digest)
            yield path


def catalogue_documents(locales, most):
    files = catalogue_files()
    for lang, group in locales.items():
        for path in catalogues(files.get(lang, ())):
            unit = f"mo-{lang}-{path.stem}"
            for number, piece in enumerate(spread(list(pieces(catalogue_texts(path))), most)):
                yield f"{unit}-{number:02d}", group, unit, piece, language(lang)


def all_sources():
    """Every source, as (label, function, arguments): the function's
    arguments give its documents. In a fixed order."""
    return (
        ("manpages-zh zh_CN", man_documents, ("manpages-zh", "zh_CN", "Simplified")),
        ("manpages-zh zh_TW", man_documents, ("manpages-zh", "zh_TW", "Traditional")),
        ("fortunes-zh", fortune_documents, ()),
        ("debian-edu-doc-zh-cn", edu_documents, ()),
        ("manpages-ja", man_documents, ("manpages-ja", "ja", "Japanese")),
        ("catalogues zh/ja/ko", catalogue_documents, (CJK_LOCALES, PIECES_A_CATALOGUE)),
        ("tables zh_CN", table_documents, ("manpages-zh", "zh_CN", "Tables Simplified")),
        ("tables zh_TW", table_documents, ("manpages-zh", "zh_TW", "Tables Traditional")),
        ("tables ja", table_documents, ("manpages-ja", "ja", "Tables Japanese")),
        ("catalogues, other scripts", catalogue_documents,
         (NEGATIVE_LOCALES, NEGATIVE_PIECES_A_CATALOGUE)),
    ) + tuple((package, guide_documents, (package, root, group, lang))
              for package, root, group, lang in GUIDES) + tuple(
        (lexicon[0], lexicon_documents, lexicon) for lexicon in LEXICONS) + tuple(
        (word_list[0], word_list_documents, word_list) for word_list in WORD_LISTS)


def read(source):
    """The documents of one source of all_sources(), as a list."""
    _label, function, arguments = source
    return list(function(*arguments))
