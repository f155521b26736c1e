#!/usr/bin/env python3
"""Finishes the LV2 bundle's metadata after the framework's helper has written it.

The helper writes manifest.ttl and dsp.ttl anew after every link. This step reads them as RDF,
changes what hosts and lint tools read wrongly, and writes them back as Turtle:

- float parameters get float literals for lv2:default, lv2:minimum and lv2:maximum (the helper
  writes -38, which is an xsd:integer);
- a parameter the helper marks as a toggle (lv2:toggled) gets the range atom:Bool, and one it
  marks as an enumeration of whole numbers (lv2:enumeration, integral values) the range atom:Int,
  with integer literals and its named values as lv2:scalePoints (the wrapper accepts atom:Bool
  and atom:Int values for them); the ports below take their kinds from these. The helper's
  lv2:portProperty statements are dropped from parameters: that property applies to ports only
  (its domain is lv2:Port);
- each parameter gets what a host shows it with beyond its range, and so does its port: its unit
  (units:unit: dB, Hz, ms, and for the ratio a unit of its own, rendered "8.0:1", as the units
  vocabulary has none), and a sentence saying what it does and in what unit (rdfs:comment).
  Ardour and Carla read the unit; jalv's generic view reads neither unit nor precision (it shows
  floats with six or seven decimals), but shows the sentence as the control's tooltip;
- the plug-in is also an lv2:CompressorPlugin (a de-esser is a dynamics processor), names its
  licence (doap:license) and its maintainer's e-mail as a mailto: IRI (the helper writes the bare
  address, which resolves to a file in the bundle);
- each parameter gets a control input port after the helper's ports, which the binary's own entry
  point adds (LV2ControlPorts): the parameter's ID as its symbol, its name, range, default, unit,
  description, toggle or named integer values (a check box, a list of names in Ardour and jalv),
  and pprops:logarithmic for the three whose ranges
  span a decade or more (Frequency 1 to 20 kHz, Attack 0.1 to 100 ms, Release 1 to 1000 ms): on a
  linear control the defaults, 1 ms and 50 ms, sit at 1 % and 5 % of its travel, on a logarithmic
  one at 33 % and 57 %, nearer the 24 % and 41 % of the processor's own skewed ranges (which the
  VST3 and the editor use); 12 kHz sits at 58 %, 83 % and 85 %. The step fails when the helper's
  ports do not occupy exactly the indices before the first of these, where the binary expects
  them;
- these ports are how hosts show, set and automate the parameters: the plug-in no longer lists
  the parameters as patch:writable or patch:readable. A host keeps a control port's value itself
  and shows that (the binary's editor writes its changes to the ports, see LV2EditorPorts), so
  its generic view follows the presets, the saved sessions and the editor. A patch parameter
  shows no such thing in Ardour 7 and 8: their generic view shows the value Ardour itself last
  sent (0 before it sent any) and reads the plug-in's patch:Set replies only for file paths. The
  parameters' descriptions stay in the file: they name what the binary's patch:Set messages carry;
- the nameless preset the helper writes for the processor's one unnamed program is dropped: it
  shows as a blank entry in a host's preset menu and applying it changes nothing;
- the editor's built-in presets become LV2 presets (pset:Preset), declared in manifest.ttl and
  described in presets.ttl, each with the state block the processor saves for it (from
  VashOrnPresetStates) under the wrapper's state key, which its state restore reads, and with the
  same settings as port values (lv2:port), which hosts that apply only port values apply.

usage: finish_ttl.py --bundle DIR --plugin-uri URI --licence URL --email ADDRESS
                     --preset-states PROGRAM
"""

import argparse
import json
import struct
import subprocess
import sys
from decimal import Decimal
from pathlib import Path

from rdflib import BNode, Graph, Literal, Namespace, URIRef
from rdflib.compare import to_canonical_graph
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

# The ratio's unit, defined in the bundle under the plug-in's URI (plugin URI + separator + this).
RATIO_UNIT = "ratioUnit"


class Hint:
    """What a host shows a parameter and its control port with, beyond name and range."""

    def __init__(self, unit, comment, logarithmic=False):
        self.unit = unit  # a units: term, RATIO_UNIT, or None for the two switches
        self.comment = comment
        self.logarithmic = logarithmic


# Every parameter, by ID; the step fails for a parameter that is missing here. The sentences say
# the unit: jalv shows nothing else of it.
HINTS = {
    "threshold": Hint(UNITS.db, "Level of the high band, in dB, above which it is turned down."),
    "frequency": Hint(UNITS.hz, "Crossover frequency in Hz, where the sibilance begins; a change moves "
                      "along a 50 ms ramp.", logarithmic=True),
    "attack": Hint(UNITS.ms, "How fast the detector follows a rising level, in ms.", logarithmic=True),
    "release": Hint(UNITS.ms, "How fast the detector lets go of a falling level, in ms.", logarithmic=True),
    "ratio": Hint(RATIO_UNIT, "Compression ratio N:1: dB of level above the threshold per dB let through."),
    "bypass": Hint(None, "On: the audio passes through untouched."),
    "filterMode": Hint(None, "What the detector listens to: 0 Bandpass, the band around the frequency "
                       "where sibilance lives; 1 Highpass, everything above the frequency."),
}

# The files are parsed against this stand-in base, and written relative to it: the IRIs inside
# the bundle (the binary, the other files) must stay relative, to resolve wherever it is installed.
BUNDLE_BASE = "file:///lv2-bundle/"

# The wrapper's separator between the plug-in URI and the names it derives from it.
URI_SEPARATOR = ":"

RANGE_PROPERTIES = (LV2.default, LV2.minimum, LV2.maximum)


def read_turtle(path):
    graph = Graph()
    graph.parse(path, format="turtle", publicID=BUNDLE_BASE + path.name)
    return graph


def write_turtle(graph, path):
    # Blank nodes get random labels when read or made, and the writer orders statements by them:
    # relabelled from their content first, the same graph is written as the same bytes every time.
    canonical = Graph()
    for prefix, namespace in graph.namespaces():
        canonical.bind(prefix, namespace, override=True, replace=True)
    canonical += to_canonical_graph(graph)
    text = canonical.serialize(format="turtle", base=BUNDLE_BASE)

    if isinstance(text, bytes):
        text = text.decode("utf-8")

    # Without an @base line, the relative IRIs resolve against the file's own location.
    lines = [line for line in text.splitlines() if not line.startswith("@base ")]
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")


def number(literal):
    return Decimal(str(literal.toPython()))


def float_literal(value):
    text = format(value, "f")
    return Literal(text if "." in text else text + ".0", datatype=XSD.decimal)


def integer_literal(value):
    return Literal(int(value), datatype=XSD.integer)


def float32_literal(value):
    """The shortest decimal literal that reads back as the same 32-bit float as value."""
    target = struct.unpack("f", struct.pack("f", value))[0]
    for digits in range(1, 10):
        text = "{:.{}g}".format(target, digits)
        if struct.unpack("f", struct.pack("f", float(text)))[0] == target:
            break
    return float_literal(Decimal(text))


def replace_value(graph, subject, predicate, make_literal):
    for old in list(graph.objects(subject, predicate)):
        graph.remove((subject, predicate, old))
        graph.add((subject, predicate, make_literal(number(old))))


def range_values(graph, parameter):
    values = [value for prop in RANGE_PROPERTIES for value in graph.objects(parameter, prop)]
    for point in graph.objects(parameter, LV2.scalePoint):
        values.extend(graph.objects(point, RDF.value))
    return [number(value) for value in values]


def retype_parameter(graph, parameter):
    """Gives a parameter the range type that matches what it is, and literals of that type."""
    properties = set(graph.objects(parameter, LV2.portProperty))
    values = range_values(graph, parameter)
    integral = bool(values) and all(value == value.to_integral_value() for value in values)

    if LV2.toggled in properties and integral:
        range_type, make_literal = ATOM.Bool, integer_literal
    elif LV2.enumeration in properties and integral:
        range_type, make_literal = ATOM.Int, integer_literal
    else:
        range_type, make_literal = ATOM.Float, float_literal

    graph.set((parameter, RDFS.range, range_type))
    graph.remove((parameter, LV2.portProperty, None))

    for prop in RANGE_PROPERTIES:
        replace_value(graph, parameter, prop, make_literal)

    for point in graph.objects(parameter, LV2.scalePoint):
        replace_value(graph, point, RDF.value, make_literal)


def hint_for(parameter_id):
    if parameter_id not in HINTS:
        sys.exit("finish_ttl.py: no unit and description for the parameter " + parameter_id)
    return HINTS[parameter_id]


def unit_node(plugin_uri, unit):
    return URIRef(plugin_uri + URI_SEPARATOR + unit) if unit == RATIO_UNIT else unit


def define_ratio_unit(graph, plugin_uri):
    """The ratio's unit: hosts that render a value by its unit (Ardour, Carla) show 8 as "8.0:1"."""
    unit = unit_node(plugin_uri, RATIO_UNIT)
    graph.add((unit, RDF.type, UNITS.Unit))
    graph.add((unit, RDFS.label, Literal("ratio")))
    graph.add((unit, RDFS.comment, Literal("A compression ratio, N:1.")))
    graph.add((unit, UNITS.render, Literal("%.1f:1")))
    graph.add((unit, UNITS.symbol, Literal(":1")))


def describe(graph, subject, plugin_uri, hint):
    if hint.unit is not None:
        graph.set((subject, UNITS.unit, unit_node(plugin_uri, hint.unit)))
    graph.set((subject, RDFS.comment, Literal(hint.comment)))


def finish_plugin(graph, plugin, licence, email):
    graph.add((plugin, RDF.type, LV2.CompressorPlugin))
    graph.set((plugin, DOAP.license, URIRef(licence)))

    for maintainer in graph.objects(plugin, DOAP.maintainer):
        graph.set((maintainer, FOAF.mbox, URIRef("mailto:" + email)))

    plugin_uri = str(plugin)
    define_ratio_unit(graph, plugin_uri)

    for parameter in set(graph.objects(plugin, PATCH.writable)):
        retype_parameter(graph, parameter)
        parameter_id = str(parameter)[len(plugin_uri + URI_SEPARATOR):]
        describe(graph, parameter, plugin_uri, hint_for(parameter_id))


def add_control_ports(graph, plugin, plugin_uri, control_ports):
    """Describes a control input port for each parameter, after the helper's ports."""
    first_index = control_ports["firstIndex"]
    # LV2["index"], not LV2.index: a Namespace is a str, and LV2.index is str.index.
    indices = sorted(int(graph.value(port, LV2["index"])) for port in graph.objects(plugin, LV2.port))

    if indices != list(range(first_index)):
        sys.exit("finish_ttl.py: the binary's control ports start at index {}, but the helper's ports have "
                 "the indices {}".format(first_index, indices))

    for offset, symbol in enumerate(control_ports["symbols"]):
        parameter = URIRef(plugin_uri + URI_SEPARATOR + symbol)

        if (parameter, RDF.type, LV2.Parameter) not in graph:
            sys.exit("finish_ttl.py: no parameter {} for the control port {}".format(parameter, symbol))

        port = BNode()
        graph.add((plugin, LV2.port, port))
        graph.add((port, RDF.type, LV2.ControlPort))
        graph.add((port, RDF.type, LV2.InputPort))
        graph.add((port, LV2["index"], integer_literal(first_index + offset)))
        graph.add((port, LV2.symbol, Literal(symbol)))
        graph.add((port, LV2.name, graph.value(parameter, RDFS.label)))

        # Ports hold 32-bit floats, whatever the parameter's type.
        for prop in RANGE_PROPERTIES:
            graph.add((port, prop, float_literal(number(graph.value(parameter, prop)))))

        range_type = graph.value(parameter, RDFS.range)
        if range_type == ATOM.Bool:
            graph.add((port, LV2.portProperty, LV2.toggled))
        elif range_type == ATOM.Int:
            graph.add((port, LV2.portProperty, LV2.integer))
            if (parameter, LV2.scalePoint, None) in graph:
                graph.add((port, LV2.portProperty, LV2.enumeration))

        if range_type != ATOM.Bool:
            for parameter_point in graph.objects(parameter, LV2.scalePoint):
                point = BNode()
                graph.add((port, LV2.scalePoint, point))
                graph.add((point, RDFS.label, graph.value(parameter_point, RDFS.label)))
                graph.add((point, RDF.value, float_literal(number(graph.value(parameter_point, RDF.value)))))

        hint = hint_for(symbol)
        describe(graph, port, plugin_uri, hint)

        # A logarithmic control needs a range above zero.
        if hint.logarithmic:
            if number(graph.value(parameter, LV2.minimum)) <= 0:
                sys.exit("finish_ttl.py: {} is marked logarithmic but its range starts at or below 0".format(symbol))
            graph.add((port, LV2.portProperty, PPROPS.logarithmic))


def withdraw_patch_parameters(graph, plugin):
    """Stops listing the parameters as the plug-in's patch parameters, which the helper writes: the
    control ports are the parameters for hosts, and a host that found both would show each twice."""
    graph.remove((plugin, PATCH.writable, None))
    graph.remove((plugin, PATCH.readable, None))


def remove_resource(graph, subject):
    """Removes a resource's statements, with the blank nodes only it refers to."""
    for _, _, value in list(graph.triples((subject, None, None))):
        if isinstance(value, BNode):
            remove_resource(graph, value)
    graph.remove((subject, None, None))


def drop_nameless_presets(graph, plugin):
    for preset in list(graph.subjects(LV2.appliesTo, plugin)):
        if (preset, RDF.type, PSET.Preset) in graph and not str(graph.value(preset, RDFS.label) or ""):
            remove_resource(graph, preset)


def preset_uri(plugin_uri, name):
    return URIRef(plugin_uri + URI_SEPARATOR + "preset-" + name)


def describe_presets(manifest, plugin_uri, presets, symbols, presets_file):
    """Declares the presets in the manifest and describes them, with their state and port values,
    in a graph of their own: hosts load a preset's file only when it is listed or applied."""
    plugin = URIRef(plugin_uri)
    state_key = URIRef(plugin_uri + URI_SEPARATOR + "StateString")
    described = Graph()
    described.bind("plug", Namespace(plugin_uri + URI_SEPARATOR))
    described.bind("lv2", LV2)
    described.bind("pset", PSET)
    described.bind("state", STATE)
    described.bind("rdfs", RDFS)
    described.bind("atom", ATOM)

    # The wrapper's state key, defined, so that the presets use no undefined property.
    described.add((state_key, RDF.type, RDF.Property))
    described.add((state_key, RDFS.label, Literal("plug-in state")))
    described.add((state_key, RDFS.range, ATOM.String))

    for preset in presets:
        subject = preset_uri(plugin_uri, preset["name"])
        label = Literal(preset["name"])

        for graph in (manifest, described):
            graph.add((subject, RDF.type, PSET.Preset))
            graph.add((subject, LV2.appliesTo, plugin))
            graph.add((subject, RDFS.label, label))

        manifest.add((subject, RDFS.seeAlso, URIRef(BUNDLE_BASE + presets_file)))

        comment = "Crossover {:.0f} Hz, threshold {:.1f} dB".format(preset["frequency"], preset["threshold"])
        described.add((subject, RDFS.comment, Literal(comment)))

        # A plain string literal: the state restore takes the value only as an atom:String.
        state = BNode()
        described.add((subject, STATE.state, state))
        described.add((state, state_key, Literal(preset["state"])))

        # Float literals: hosts read a port value of another type as an atom of that type, and
        # some (Ardour) set float port values only.
        for symbol in symbols:
            port = BNode()
            described.add((subject, LV2.port, port))
            described.add((port, LV2.symbol, Literal(symbol)))
            described.add((port, PSET.value, float32_literal(preset["portValues"][symbol])))

    return described


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bundle", required=True, type=Path)
    parser.add_argument("--plugin-uri", required=True)
    parser.add_argument("--licence", required=True)
    parser.add_argument("--email", required=True)
    parser.add_argument("--preset-states", required=True, help="the program that prints the presets' states")
    args = parser.parse_args()

    described_by_processor = json.loads(
        subprocess.run([args.preset_states], check=True, capture_output=True, text=True).stdout)
    presets = described_by_processor["presets"]
    control_ports = described_by_processor["controlPorts"]

    if not presets or not control_ports["symbols"]:
        sys.exit("finish_ttl.py: no presets or no control ports from " + args.preset_states)

    plugin = URIRef(args.plugin_uri)
    dsp_path = args.bundle / "dsp.ttl"
    manifest_path = args.bundle / "manifest.ttl"
    presets_file = "presets.ttl"

    dsp = read_turtle(dsp_path)

    if (plugin, RDF.type, LV2.Plugin) not in dsp:
        sys.exit("finish_ttl.py: {} does not describe {}".format(dsp_path, plugin))

    finish_plugin(dsp, plugin, args.licence, args.email)
    add_control_ports(dsp, plugin, args.plugin_uri, control_ports)
    withdraw_patch_parameters(dsp, plugin)

    manifest = read_turtle(manifest_path)
    drop_nameless_presets(manifest, plugin)
    described = describe_presets(manifest, args.plugin_uri, presets, control_ports["symbols"], presets_file)

    write_turtle(dsp, dsp_path)
    write_turtle(manifest, manifest_path)
    write_turtle(described, args.bundle / presets_file)


if __name__ == "__main__":
    main()
