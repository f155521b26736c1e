#!/usr/bin/env python3
"""Checks the built LV2 bundle's metadata, read as RDF the way lilv reads it: the manifest and
every file it points to with rdfs:seeAlso.

usage: check_lv2_metadata.py BUNDLE PLUGIN_URI LICENCE_URL EMAIL VERSION

Prints each failed check and exits with 1 if there is any.
"""

import struct
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path
from urllib.parse import urlparse
from urllib.request import url2pathname

from rdflib import Graph, Literal, Namespace, URIRef
from rdflib.namespace import RDF, RDFS, XSD

LV2 = Namespace("http://lv2plug.in/ns/lv2core#")
ATOM = Namespace("http://lv2plug.in/ns/ext/atom#")
DOAP = Namespace("http://usefulinc.com/ns/doap#")
FOAF = Namespace("http://xmlns.com/foaf/0.1/")
PATCH = Namespace("http://lv2plug.in/ns/ext/patch#")
PPROPS = Namespace("http://lv2plug.in/ns/ext/port-props#")
PSET = Namespace("http://lv2plug.in/ns/ext/presets#")
STATE = Namespace("http://lv2plug.in/ns/ext/state#")
UNITS = Namespace("http://lv2plug.in/ns/extensions/units#")

# The literal types lilv reads as a float and as an integer.
FLOAT_TYPES = {XSD.decimal, XSD.double, XSD.float}
INTEGER_TYPES = {XSD.integer, XSD.int, XSD.long}

# What hosts show each parameter with, by ID: its unit (RATIO_UNIT: the bundle's own, as the units
# vocabulary has no ratio; None for the two switches), the symbol its description must name (jalv
# shows no unit, only the description as a tooltip), and whether its control port is logarithmic
# (ranges that span decades).
RATIO_UNIT = "ratio unit"
HINTS = {
    "threshold": (UNITS.db, "dB", False),
    "frequency": (UNITS.hz, "Hz", True),
    "attack": (UNITS.ms, "ms", True),
    "release": (UNITS.ms, "ms", True),
    "ratio": (RATIO_UNIT, ":1", False),
    "bypass": (None, None, False),
    "filterMode": (None, None, False),
}

# The editor's presets: name, crossover frequency in Hz, threshold in dB.
PRESETS = {"LM": (6700.0, -44.0), "L": (5500.0, -40.0), "H": (12000.0, -42.0), "HM": (7500.0, -43.0)}

# The framework's saved-state block: a magic number, the XML's length, the XML; and the alphabet of
# its base-64 text form (six bits per character, least significant first).
STATE_MAGIC = 0x21324356
BASE64_ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"

failures = []


def expect(condition, message):
    if not condition:
        failures.append(message)
    return condition


def load_bundle(bundle):
    graph = Graph()
    manifest = bundle / "manifest.ttl"
    graph.parse(manifest, format="turtle", publicID=manifest.resolve().as_uri())
    loaded = {manifest.resolve().as_uri()}

    for seen in set(graph.objects(None, RDFS.seeAlso)):
        if str(seen) not in loaded and expect(str(seen).startswith("file:"), "rdfs:seeAlso {} is not in the bundle".format(seen)):
            path = Path(url2pathname(urlparse(str(seen)).path))
            if expect(path.is_file(), "rdfs:seeAlso names {}, which does not exist".format(path)):
                graph.parse(path, format="turtle", publicID=str(seen))
                loaded.add(str(seen))

    return graph


def decode_state(text):
    """The state block from the framework's base-64 text form, "<size>.<characters>"."""
    size, _, characters = text.partition(".")
    bits = 0
    for index, character in enumerate(characters):
        bits |= BASE64_ALPHABET.index(character) << (6 * index)
    return bits.to_bytes((6 * len(characters) + 7) // 8, "little")[: int(size)]


def state_parameters(block):
    magic, length = struct.unpack_from("<II", block)
    if not expect(magic == STATE_MAGIC, "a preset's state block does not start with the state's magic number"):
        return None
    root = ElementTree.fromstring(block[8 : 8 + length].decode("utf-8"))
    expect(root.tag == "VASHORNParameters", "a preset's state has the root <{}>".format(root.tag))
    return {param.get("id"): float(param.get("value")) for param in root.iter("PARAM")}


def literal_number(graph, subject, predicate, types, what):
    names = graph.namespace_manager
    value = graph.value(subject, predicate)
    if not expect(isinstance(value, Literal) and value.datatype in types,
                  "{} {} is {}, not a literal of {}".format(what, predicate.n3(names),
                                                           value.n3(names) if value is not None else "missing",
                                                           " or ".join(sorted(t.n3(names) for t in types)))):
        return None
    return float(value.toPython())


def parameter_id(plugin_uri, parameter):
    return str(parameter)[len(plugin_uri) + 1 :]


def described_parameters(graph, plugin_uri):
    """The plug-in's parameters as the bundle describes them (lv2:Parameter), by ID."""
    return {parameter_id(plugin_uri, parameter): parameter for parameter in graph.subjects(RDF.type, LV2.Parameter)
            if str(parameter).startswith(plugin_uri + ":")}


def check_version(graph, plugin, version):
    """The release's MAJOR.MINOR.MICRO: LV2 keeps the major version in the plug-in's URI and states
    the other two as lv2:minorVersion and lv2:microVersion; doap:release names the whole."""
    _, minor, micro = (int(part) for part in version.split("."))
    for predicate, expected in ((LV2.minorVersion, minor), (LV2.microVersion, micro)):
        stated = graph.value(plugin, predicate)
        expect(stated is not None and stated.toPython() == expected,
               "{} is {!r}, not {}".format(graph.qname(predicate), stated, expected))

    revisions = [str(graph.value(release, DOAP.revision)) for release in graph.objects(plugin, DOAP.release)]
    expect(revisions == [version], "doap:release's revisions are {}, not [{!r}]".format(revisions, version))


def check_plugin(graph, plugin, licence, email):
    expect((plugin, RDF.type, LV2.Plugin) in graph, "the plug-in is not an lv2:Plugin")
    expect((plugin, RDF.type, LV2.CompressorPlugin) in graph, "the plug-in's class is not lv2:CompressorPlugin")
    expect(graph.value(plugin, DOAP.license) == URIRef(licence),
           "doap:license is {!r}, not <{}>".format(graph.value(plugin, DOAP.license), licence))

    mailboxes = [graph.value(maintainer, FOAF.mbox) for maintainer in graph.objects(plugin, DOAP.maintainer)]
    expect(mailboxes == [URIRef("mailto:" + email)],
           "the maintainer's foaf:mbox is {}, not <mailto:{}>".format(mailboxes, email))


def check_parameters(graph, plugin, plugin_uri):
    """Checks every parameter's range and literals; returns the defaults by parameter ID."""
    defaults = {}
    parameters = set(described_parameters(graph, plugin_uri).values())
    expect(len(parameters) == 7, "the bundle describes {} parameters, not 7".format(len(parameters)))

    # The control ports are the parameters for hosts: a host that found patch parameters as well
    # would show each twice, and Ardour shows a patch parameter's value only as it last set it.
    offered = sorted({str(parameter) for prop in (PATCH.writable, PATCH.readable) for parameter in graph.objects(plugin, prop)})
    expect(not offered, "the plug-in offers the patch parameters {}".format(offered))

    for parameter in parameters:
        what = parameter_id(plugin_uri, parameter)
        range_type = graph.value(parameter, RDFS.range)
        types = INTEGER_TYPES if range_type in (ATOM.Int, ATOM.Bool) else FLOAT_TYPES
        expect(range_type in (ATOM.Float, ATOM.Int, ATOM.Bool), "{} has the range {}".format(what, range_type))

        low, default, high = (literal_number(graph, parameter, prop, types, what)
                              for prop in (LV2.minimum, LV2.default, LV2.maximum))
        if None not in (low, default, high):
            expect(low <= default <= high, "{}: default {} outside {} to {}".format(what, default, low, high))
            defaults[what] = default

        for point in graph.objects(parameter, LV2.scalePoint):
            literal_number(graph, point, RDF.value, types, what + "'s scale point")

        # lv2:portProperty applies to ports only (its domain is lv2:Port).
        expect((parameter, LV2.portProperty, None) not in graph, "{} has an lv2:portProperty".format(what))

    bypass = URIRef(plugin_uri + ":bypass")
    expect(graph.value(bypass, RDFS.range) == ATOM.Bool, "Bypass's range is not atom:Bool (a toggle)")

    points = {(str(graph.value(point, RDFS.label)), graph.value(point, RDF.value).toPython())
              for point in graph.objects(bypass, LV2.scalePoint)}
    expect(points == {("Off", 0), ("On", 1)}, "Bypass's scale points are {}".format(sorted(points)))

    mode = URIRef(plugin_uri + ":filterMode")
    expect(graph.value(mode, RDFS.range) == ATOM.Int, "Filter Mode's range is not atom:Int")
    points = {(str(graph.value(point, RDFS.label)), graph.value(point, RDF.value).toPython())
              for point in graph.objects(mode, LV2.scalePoint)}
    expect(points == {("Bandpass", 0), ("Highpass", 1)}, "Filter Mode's scale points are {}".format(sorted(points)))

    # jalv shows Filter Mode as a bare 0 or 1: its description is where the values are named.
    comment = str(graph.value(mode, RDFS.comment) or "")
    for label, value in points:
        expect("{} {}".format(value, label) in comment, "Filter Mode's description does not name {} {}".format(value, label))
    return defaults


def check_unit(graph, subject, what, expected, plugin_uri):
    """Checks what the unit of a parameter or port is, and that the ratio's own unit renders as
    hosts show the ratio (Ardour and Carla print a value through units:render)."""
    units = set(graph.objects(subject, UNITS.unit))
    if expected is None:
        expect(not units, "{} has the unit {}, but is a switch".format(what, sorted(units)))
        return
    if expected != RATIO_UNIT:
        expect(units == {expected}, "{}'s unit is {}, not {}".format(what, sorted(units), expected))
        return
    if not expect(len(units) == 1, "{} has the units {}, not one".format(what, sorted(units))):
        return

    unit = units.pop()
    expect(str(unit).startswith(plugin_uri) and (unit, RDF.type, UNITS.Unit) in graph,
           "{}'s unit {} is not a units:Unit the bundle defines".format(what, unit))
    symbol = graph.value(unit, UNITS.symbol)
    expect(str(symbol) == ":1", "{}'s unit has the symbol {!r}, not ':1'".format(what, symbol))

    # A printf format with one float conversion: another count makes a host's printf read garbage.
    render = str(graph.value(unit, UNITS.render))
    try:
        shown = [render % value for value in (1.0, 8.0, 50.0)]
    except (TypeError, ValueError):
        shown = None
    expect(shown == ["1.0:1", "8.0:1", "50.0:1"], "{}'s unit renders 1, 8, 50 through {!r} as {}".format(what, render, shown))


def check_hints(graph, plugin, plugin_uri):
    """Checks each parameter's unit and description, and that its control port has the same,
    logarithmic where the range spans decades."""
    parameters = described_parameters(graph, plugin_uri)
    expect(sorted(parameters) == sorted(HINTS), "the parameters are {}, not {}".format(sorted(parameters), sorted(HINTS)))
    ports = {str(graph.value(port, LV2.symbol)): port for port in graph.objects(plugin, LV2.port)}

    for what, (unit, symbol, logarithmic) in HINTS.items():
        parameter = parameters.get(what)
        if parameter is None:
            continue
        check_unit(graph, parameter, what, unit, plugin_uri)

        comments = list(graph.objects(parameter, RDFS.comment))
        described = len(comments) == 1 and isinstance(comments[0], Literal) and str(comments[0]).strip()
        if expect(described, "{} has the descriptions {}, not one".format(what, comments)) and symbol is not None:
            expect(symbol in str(comments[0]), "{}'s description {!r} does not name its unit {}".format(what, str(comments[0]), symbol))

        port = ports.get(what)
        if port is None:
            continue
        check_unit(graph, port, what + "'s port", unit, plugin_uri)
        expect(graph.value(port, RDFS.comment) == graph.value(parameter, RDFS.comment),
               "{}'s port has another description".format(what))

        marked = (port, LV2.portProperty, PPROPS.logarithmic) in graph
        expect(marked == logarithmic, "{}'s port is {}logarithmic".format(what, "" if marked else "not "))
        if marked:
            expect(float(graph.value(port, LV2.minimum).toPython()) > 0, "{}'s logarithmic port starts at 0 or below".format(what))


def check_control_ports(graph, plugin, plugin_uri):
    """Checks the parameters' control ports: after the framework's, one per parameter, each with
    its parameter's name and range, shown by generic interfaces and automated."""
    ports = list(graph.objects(plugin, LV2.port))
    indices = sorted(int(graph.value(port, LV2["index"])) for port in ports)
    expect(indices == list(range(len(ports))), "the port indices are {}, not 0 to {}".format(indices, len(ports) - 1))

    parameters = described_parameters(graph, plugin_uri)
    by_symbol = {str(graph.value(port, LV2.symbol)): port for port in ports}
    ours = {symbol: port for symbol, port in by_symbol.items() if symbol in parameters}
    expect(sorted(ours) == sorted(parameters), "the parameters with a control port are {}".format(sorted(ours)))

    if ours:
        ours_indices = sorted(int(graph.value(port, LV2["index"])) for port in ours.values())
        expect(ours_indices == indices[-len(ours):], "the parameters' ports {} do not follow the framework's".format(ours_indices))

    for symbol, port in ours.items():
        parameter = parameters[symbol]
        expect({LV2.ControlPort, LV2.InputPort} <= set(graph.objects(port, RDF.type)), "{} is no control input".format(symbol))
        expect(graph.value(port, LV2.name) == graph.value(parameter, RDFS.label), "{}'s port has another name".format(symbol))

        for prop in (LV2.minimum, LV2.default, LV2.maximum):
            value = literal_number(graph, port, prop, FLOAT_TYPES, symbol + "'s port")
            expect(value == float(graph.value(parameter, prop).toPython()), "{}'s port {} is {}".format(symbol, prop, value))

        hidden = set(graph.objects(port, LV2.portProperty)) & {PPROPS.notOnGUI, PPROPS.notAutomatic}
        expect(not hidden, "{}'s port is marked {}: hosts would not show or not automate it".format(
            symbol, sorted(graph.qname(prop) for prop in hidden)))

    if ours.get("bypass") is not None:
        expect(LV2.toggled in set(graph.objects(ours["bypass"], LV2.portProperty)), "Bypass's port is not a toggle")

    if ours.get("filterMode") is not None:
        mode = ours["filterMode"]
        expect({LV2.integer, LV2.enumeration} <= set(graph.objects(mode, LV2.portProperty)),
               "Filter Mode's port is not an integer enumeration")
        points = {(str(graph.value(point, RDFS.label)), float(graph.value(point, RDF.value).toPython()))
                  for point in graph.objects(mode, LV2.scalePoint)}
        expect(points == {("Bandpass", 0.0), ("Highpass", 1.0)}, "Filter Mode's port has the values {}".format(sorted(points)))


def check_presets(graph, plugin, plugin_uri, defaults):
    presets = {preset: str(graph.value(preset, RDFS.label) or "")
               for preset in graph.subjects(LV2.appliesTo, plugin) if (preset, RDF.type, PSET.Preset) in graph}
    expect(sorted(presets.values()) == sorted(PRESETS), "the presets are {}, not {}".format(
        sorted(presets.values()), sorted(PRESETS)))

    state_key = URIRef(plugin_uri + ":StateString")

    for preset, label in presets.items():
        if label not in PRESETS:
            continue
        states = list(graph.objects(preset, STATE.state))
        text = graph.value(states[0], state_key) if len(states) == 1 else None
        if not expect(isinstance(text, Literal) and text.datatype is None and text.language is None,
                      "preset {} has no plain string under {}".format(label, state_key)):
            continue

        values = state_parameters(decode_state(str(text)))
        if values is None:
            continue

        frequency, threshold = PRESETS[label]
        expected = dict(defaults, frequency=frequency, threshold=threshold)
        expect(values == expected, "preset {} restores {}, not {}".format(label, values, expected))

        # The same settings as port values, as floats: hosts that apply only port values get them.
        port_values = {str(graph.value(port, LV2.symbol)): literal_number(graph, port, PSET.value, FLOAT_TYPES, label)
                       for port in graph.objects(preset, LV2.port)}
        expect(port_values == expected, "preset {} sets the ports to {}, not {}".format(label, port_values, expected))


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)

    bundle, plugin_uri, licence, email, version = Path(sys.argv[1]), *sys.argv[2:]
    graph = load_bundle(bundle)
    plugin = URIRef(plugin_uri)

    check_plugin(graph, plugin, licence, email)
    check_version(graph, plugin, version)
    defaults = check_parameters(graph, plugin, plugin_uri)
    check_control_ports(graph, plugin, plugin_uri)
    check_hints(graph, plugin, plugin_uri)
    check_presets(graph, plugin, plugin_uri, defaults)

    for failure in failures:
        print("FAILED: " + failure)

    print("{}: {}".format(bundle, "metadata checks failed" if failures else "metadata as expected"))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
