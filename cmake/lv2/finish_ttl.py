#!/usr/bin/env python3
"""Finishes the LV2 bundle's metadata after the framework's helper has written it.

The helper writes manifest.ttl and dsp.ttl anew after every link. This step reads them as RDF,
changes what hosts and lint tools read wrongly, and writes them back as Turtle:

- float parameters get float literals for lv2:default, lv2:minimum and lv2:maximum (the helper
  writes -38, which is an xsd:integer);
- a parameter the helper marks as a toggle (lv2:toggled) gets the range atom:Bool, and one it
  marks as an enumeration of whole numbers (lv2:enumeration, integral values) the range atom:Int,
  with integer literals and its named values as lv2:scalePoints: hosts (jalv, Ardour) read a
  parameter's kind from its range only, and show these as a check box and a stepped control; the
  wrapper accepts atom:Bool and atom:Int values for them. The helper's lv2:portProperty statements
  are dropped from parameters: that property applies to ports only (its domain is lv2:Port);
- the plug-in is also an lv2:CompressorPlugin (a de-esser is a dynamics processor), names its
  licence (doap:license) and its maintainer's e-mail as a mailto: IRI (the helper writes the bare
  address, which resolves to a file in the bundle);
- the nameless preset the helper writes for the processor's one unnamed program is dropped: it
  shows as a blank entry in a host's preset menu and applying it changes nothing;
- the editor's built-in presets become LV2 presets (pset:Preset), declared in manifest.ttl and
  described in presets.ttl, each with the state block the processor saves for it (from
  VashOrnPresetStates) under the wrapper's state key, which its state restore reads.

usage: finish_ttl.py --bundle DIR --plugin-uri URI --licence URL --email ADDRESS
                     --preset-states PROGRAM
"""

import argparse
import json
import subprocess
import sys
from decimal import Decimal
from pathlib import Path

from rdflib import BNode, Graph, Literal, Namespace, URIRef
from rdflib.namespace import RDF, RDFS, XSD

LV2 = Namespace("http://lv2plug.in/ns/lv2core#")
ATOM = Namespace("http://lv2plug.in/ns/ext/atom#")
DOAP = Namespace("http://usefulinc.com/ns/doap#")
FOAF = Namespace("http://xmlns.com/foaf/0.1/")
PATCH = Namespace("http://lv2plug.in/ns/ext/patch#")
PSET = Namespace("http://lv2plug.in/ns/ext/presets#")
STATE = Namespace("http://lv2plug.in/ns/ext/state#")

# The files are parsed against this stand-in base, and written relative to it: the IRIs inside
# the bundle (the binary, the other files) must stay relative, to resolve wherever it is installed.
BUNDLE_BASE = "file:///lv2-bundle/"

# The wrapper's separator between the plug-in URI and the names it derives from it.
URI_SEPARATOR = ":"

INTEGER_TYPES = {XSD.integer, XSD.int, XSD.long}
RANGE_PROPERTIES = (LV2.default, LV2.minimum, LV2.maximum)


def read_turtle(path):
    graph = Graph()
    graph.parse(path, format="turtle", publicID=BUNDLE_BASE + path.name)
    return graph


def write_turtle(graph, path):
    text = graph.serialize(format="turtle", base=BUNDLE_BASE)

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


def finish_plugin(graph, plugin, licence, email):
    graph.add((plugin, RDF.type, LV2.CompressorPlugin))
    graph.set((plugin, DOAP.license, URIRef(licence)))

    for maintainer in graph.objects(plugin, DOAP.maintainer):
        graph.set((maintainer, FOAF.mbox, URIRef("mailto:" + email)))

    for parameter in set(graph.objects(plugin, PATCH.writable)):
        retype_parameter(graph, parameter)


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


def describe_presets(manifest, plugin_uri, presets, presets_file):
    """Declares the presets in the manifest and describes them, with their state, in a graph of
    their own: hosts load a preset's file only when it is listed or applied."""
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

    return described


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bundle", required=True, type=Path)
    parser.add_argument("--plugin-uri", required=True)
    parser.add_argument("--licence", required=True)
    parser.add_argument("--email", required=True)
    parser.add_argument("--preset-states", required=True, help="the program that prints the presets' states")
    args = parser.parse_args()

    presets = json.loads(subprocess.run([args.preset_states], check=True, capture_output=True, text=True).stdout)

    if not presets:
        sys.exit("finish_ttl.py: no presets from " + args.preset_states)

    plugin = URIRef(args.plugin_uri)
    dsp_path = args.bundle / "dsp.ttl"
    manifest_path = args.bundle / "manifest.ttl"
    presets_file = "presets.ttl"

    dsp = read_turtle(dsp_path)

    if (plugin, RDF.type, LV2.Plugin) not in dsp:
        sys.exit("finish_ttl.py: {} does not describe {}".format(dsp_path, plugin))

    finish_plugin(dsp, plugin, args.licence, args.email)

    manifest = read_turtle(manifest_path)
    drop_nameless_presets(manifest, plugin)
    described = describe_presets(manifest, args.plugin_uri, presets, presets_file)

    write_turtle(dsp, dsp_path)
    write_turtle(manifest, manifest_path)
    write_turtle(described, args.bundle / presets_file)


if __name__ == "__main__":
    main()
