#!/usr/bin/env python3
"""Compiles the deeper look's model (tools/judge/model/counts.txt, which
bench/accuracy/fit_model.py fits) into the table that model.cpp embeds,
tools/judge/model/model.inc: what each character and each pair costs in
each language, in quarters of a bit.

A character x after h costs -log2 P(x | h), with P interpolated between the
pair's share of what follows h and x's own share of the language (Witten and
Bell: h's weight grows with how often it was seen, shrinks with how many
kinds of character follow it). A pair not counted costs h's back-off and
x's own cost; a character not counted, the share of characters that a
fit document holds and the others do not, spread over the characters that
the language's double-byte charsets write and its fit text did not show
(over 20,000 for the other scripts). Run from the repository's root:

    python3 tools/judge/gen_model.py           # writes model.inc
    python3 tools/judge/gen_model.py --check   # whether model.inc is what it writes

The output is deterministic.
"""
import math
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
COUNTS = HERE / "model" / "counts.txt"
OUTPUT = HERE / "model" / "model.inc"
# The models in the order of model.h's Model.
MODELS = ("zh-hans", "zh-hant", "ja", "ko", "other")
# ASCII's classes, in the order of model.h's tokens 1 to 5.
CLASSES = ("<a>", "<0>", "<_>", "<n>", "<.>")
QUARTERS = 4  # a cost is in quarters of a bit
MOST = 254    # the dearest cost a byte holds; 255 says "not in this language"
ABSENT = 255
# Characters the other scripts may have that the fit part did not show.
SCRIPT_SIZE = 20000
# The charsets that write each CJK language: a character its fit text did
# not show is one of those they write (beyond private use) and it did not.
WRITTEN_BY = {"zh-hans": ("gbk",), "zh-hant": ("big5",), "ja": ("euc_jp", "cp932"),
              "ko": ("euc_kr",)}


def parse(text):
    models = {}
    current = None
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        fields = line.split()
        if fields[0] == "=":
            current = models[fields[1]] = {"characters": int(fields[3]), "unseen": int(fields[4]),
                                          "counts": {}, "followers": {}, "pairs": {}}
        elif fields[0] == "c":
            current["counts"][fields[1]] = int(fields[2])
            current["followers"][fields[1]] = int(fields[3])
        elif fields[0] == "p":
            current["pairs"][fields[1], fields[2]] = int(fields[3])
        elif fields[0] == "b":
            current["pairs"][int(fields[1], 16), int(fields[2], 16)] = int(fields[3])
    return models


def compile_bytes(model):
    """The cost of each byte after each (and after none, 0x100), Witten and
    Bell again, backing off to how often each byte comes (and one more)."""
    pairs = model["pairs"]
    alone = [1] * 256
    for (_, x), n in pairs.items():
        alone[x] += n
    total = sum(alone)
    table = []
    for h in range(257):
        row = {x: n for (a, x), n in pairs.items() if a == h}
        seen, kinds = sum(row.values()), len(row)
        costs = []
        for x in range(256):
            p = ((row.get(x, 0) + kinds * alone[x] / total) / (seen + kinds)
                 if seen else alone[x] / total)
            costs.append(quarters(-math.log2(p)))
        table.append(costs)
    return table


def quarters(bits):
    return min(MOST, max(0, round(bits * QUARTERS)))


def token_key(token):
    """Classes first (1 to 5), then code points in order."""
    if token in CLASSES:
        return (0, CLASSES.index(token))
    return (1, int(token, 16))


def written(codecs):
    """The characters beyond ASCII that the double-byte charsets write, as
    Python's codecs read them, private use left out."""
    out = set()
    for lead in range(0x81, 0x100):
        for trail in range(0x40, 0x100):
            for codec in codecs:
                try:
                    char = bytes([lead, trail]).decode(codec)
                except UnicodeDecodeError:
                    continue
                if len(char) == 1 and not 0xE000 <= ord(char) <= 0xF8FF:
                    out.add(ord(char))
    return out


def unseen_pool(name, model):
    """How many characters the ones the fit text did not show are spread over."""
    if name not in WRITTEN_BY:
        return SCRIPT_SIZE
    seen = {int(t, 16) for t in model["counts"] if t not in CLASSES}
    return len(written(WRITTEN_BY[name]) - seen)


def compile_model(model, pool):
    total = model["characters"]
    counts = model["counts"]
    uni = {t: -math.log2(n / total) for t, n in counts.items()}
    # Witten-Bell: the weight of what follows h, N(h) / (N(h) + T(h)).
    weight = {t: counts[t] / (counts[t] + model["followers"][t]) for t in counts}
    backoff = {t: -math.log2(1 - weight[t]) for t in counts}
    pairs = {}
    for (h, x), n in model["pairs"].items():
        p = weight[h] * n / counts[h] + (1 - weight[h]) * 2 ** -uni[x]
        pairs[h, x] = -math.log2(p)
    unseen = -math.log2(max(model["unseen"], 1) / total / pool)
    return uni, backoff, pairs, unseen


def rows(values, per_line=24):
    values = list(values)
    return "\n".join("    " + ", ".join(str(v) for v in values[i:i + per_line]) + ","
                     for i in range(0, len(values), per_line))


def generate(text):
    models = parse(text)
    compiled = [compile_model(models[name], unseen_pool(name, models[name])) for name in MODELS]
    tokens = sorted({t for name in MODELS for t in models[name]["counts"]}, key=token_key)
    assert tokens[:len(CLASSES)] == list(CLASSES), "every class is counted in some language"
    characters = tokens[len(CLASSES):]
    index = {t: i + 1 for i, t in enumerate(tokens)}  # 0: none
    out = ["// The deeper look's model of each language, compiled from model/counts.txt",
           "// by tools/judge/gen_model.py: do not edit. Costs are in quarters of a bit;",
           f"// {ABSENT} is a character the language's model does not hold.",
           f"constexpr uint32_t kCountedCharacters = {len(characters)};",
           "// Tokens 1 to kTokens: ASCII's classes, then the characters; token t's",
           "// costs are at t - 1.",
           f"constexpr uint32_t kTokens = {len(tokens)};",
           "// The code points beyond ASCII, in order: token kFirstCharacter + i.",
           "constexpr uint32_t kCharacters[] = {", rows(int(t, 16) for t in characters), "};",
           "// Each token's own cost (the classes', then the characters'), and the cost",
           "// of backing off from it to the next character's own.",
           "constexpr uint8_t kOwnCost[kModels][kTokens] = {"]
    for uni, _, _, _ in compiled:
        out += ["  {", rows(quarters(uni[t]) if t in uni else ABSENT for t in tokens), "  },"]
    out += ["};", "constexpr uint8_t kBackoffCost[kModels][kTokens] = {"]
    for _, backoff, _, _ in compiled:
        out += ["  {", rows(quarters(backoff[t]) if t in backoff else ABSENT for t in tokens),
                "  },"]
    out += ["};", "// A character the language's model does not hold.",
            "constexpr uint8_t kUnseenCost[kModels] = {"
            + ", ".join(str(quarters(c[3])) for c in compiled) + "};",
            "// Each language's pairs, h's token << 16 | x's token, in order, and their",
            "// costs; a language's pairs are [kPairsStart[m], kPairsStart[m + 1]).",
            "constexpr uint32_t kPairsStart[kModels + 1] = {"]
    starts, keys, costs = [0], [], []
    for _, _, pairs, _ in compiled:
        ordered = sorted((index[h] << 16 | index[x], cost) for (h, x), cost in pairs.items())
        keys += [k for k, _ in ordered]
        costs += [quarters(c) for _, c in ordered]
        starts.append(len(keys))
    out[-1] += ", ".join(map(str, starts)) + "};"
    out += ["constexpr uint32_t kPairKeys[] = {", rows(keys, 12), "};",
            "constexpr uint8_t kPairCosts[] = {", rows(costs), "};",
            "// Bytes that are no CJK text (the other scripts' legacy encodings, and",
            "// ASCII): what each byte costs after each, and (at 0x100) after none.",
            "constexpr uint8_t kByteCost[257][256] = {"]
    for row in compile_bytes(models["bytes"]):
        out += ["  {", rows(row, 32), "  },"]
    out.append("};")
    return "\n".join(out) + "\n"


def main():
    generated = generate(COUNTS.read_text())
    if sys.argv[1:] == ["--check"]:
        if OUTPUT.read_text() != generated:
            sys.exit(f"{OUTPUT} is not what {COUNTS} compiles to: run tools/judge/gen_model.py")
        return
    OUTPUT.write_text(generated)


if __name__ == "__main__":
    main()
