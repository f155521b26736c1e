#!/usr/bin/env python3
"""Writes the seed corpus of the saved-state fuzzer: valid blocks and one block per way a block can
be refused. Run from anywhere; the files land in corpus/ beside this script."""

import pathlib
import struct

MAGIC = 0x21324356
HEADER = '<?xml version="1.0" encoding="UTF-8"?> '
DEFAULTS = [("attack", "1.0"), ("bypass", "0.0"), ("filterMode", "0.0"), ("frequency", "12000.0"),
            ("ratio", "8.0"), ("release", "50.0"), ("threshold", "-38.0")]


def params(pairs):
    return "".join(f'<PARAM id="{i}" value="{v}"/>' for i, v in pairs)


def document(children, root="VASHORNParameters"):
    return f"{HEADER}<{root}>{children}</{root}>"


def block(text, magic=MAGIC, length=None):
    data = text.encode("utf-8")
    n = len(data) if length is None else length
    return struct.pack("<II", magic, n & 0xFFFFFFFF) + data + b"\0"


def raw_block(data):
    return struct.pack("<II", MAGIC, len(data)) + data + b"\0"


new_instance = block(document(params(DEFAULTS)))

seeds = {
    "valid-new-instance": new_instance,
    "valid-non-default": block(document(params([
        ("attack", "12.7"), ("bypass", "1.0"), ("filterMode", "1.0"), ("frequency", "7540.0"),
        ("ratio", "3.3"), ("release", "333.0"), ("threshold", "-51.3")]))),
    "accept-lower-case-root": block(document(params([("threshold", "-20.0")]), "vashornparameters")),
    "accept-missing-threshold": block(document(params(DEFAULTS[:-1]))),
    "accept-out-of-range-and-off-grid": block(document(params([
        ("threshold", "-90.0"), ("frequency", "12344.0"), ("attack", "0.04"), ("release", "1e9"),
        ("ratio", "2.25"), ("bypass", "0.5"), ("filterMode", "7")]))),
    "accept-not-a-number": block(document(params([
        ("threshold", "nan"), ("frequency", "inf"), ("ratio", "-inf"), ("attack", "1e999"),
        ("release", "abc")]))),
    "accept-duplicate-and-unknown": block(document(params([
        ("threshold", "-20.0"), ("threshold", "-30.0"), ("futureKnob", "3.0")]))),
    "accept-length-beyond-data": block(document(params([("threshold", "-20.0")])), length=100000),
    "accept-no-value": block(document('<PARAM id="ratio"/>')),
    "accept-multi-byte-text": block(document(params([("threshold", "-20.0")]) + '<NOTE text="café – 🎤"/>')),
    "reject-processing-instruction-in-root": block(document('<?pi?>x' + params([("threshold", "-20.0")]))),
    "reject-doctype": block(HEADER + '<!DOCTYPE VASHORNParameters [<!ENTITY a "x&a;">]><VASHORNParameters>&a;'
                            + params([("threshold", "-20.0")]) + "</VASHORNParameters>"),
    "reject-character-reference-cut-short": raw_block(
        document(params([("threshold", "-20.0")])).encode("utf-8")[:90] + b"&#x"),
    "accept-character-references": block(document(params([("threshold", "-2&#48;.&#x30;")]))),
    "accept-unknown-children": block(document(params([("threshold", "-20.0")]) + "<NOTE/>" * 20)),
    "reject-too-many-elements": block(document("<a>" * 260 + params([("threshold", "-20.0")]))),
    "reject-not-utf8": raw_block(document(params([("threshold", "-20.0")])).encode("utf-8") + b"\xff\xff"),
    "reject-empty": b"",
    "reject-eight-bytes": new_instance[:8],
    "reject-other-magic": block(document(params(DEFAULTS)), magic=MAGIC + 1),
    "reject-length-zero": block(document(params(DEFAULTS)), length=0),
    "reject-length-negative": block(document(params(DEFAULTS)), length=0x80000010),
    "reject-xml-cut-short": new_instance[: len(new_instance) // 2],
    "reject-not-xml": block("threshold=-20"),
    "reject-other-root": block(document(params([("threshold", "-20.0")]), "OtherPlugin")),
}

corpus = pathlib.Path(__file__).resolve().parent / "corpus"
corpus.mkdir(exist_ok=True)
for name, data in seeds.items():
    (corpus / name).write_bytes(data)
