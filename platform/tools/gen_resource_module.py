#!/usr/bin/env python3
"""Writes the C++ source of a resource module's table from its text description.

Description lines (UTF-8; "#" starts a comment line; texts run to the end of the line and
understand the escapes \\n, \\t, \\\\ and \\uXXXX):
    language <LANGID>            codepage <number>
    string <id> <text>
    version <name> <text>
    resource <type> <id> text <text>
    resource <type> <id> file <path relative to the description>
"""
import sys
from pathlib import Path


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "n":
                out.append("\n"); i += 2; continue
            if n == "t":
                out.append("\t"); i += 2; continue
            if n == "\\":
                out.append("\\"); i += 2; continue
            if n == "u" and i + 6 <= len(text):
                out.append(chr(int(text[i + 2:i + 6], 16))); i += 6; continue
        out.append(c); i += 1
    return "".join(out)


def utf16_units(text):
    data = text.encode("utf-16-le")
    return [data[i] | (data[i + 1] << 8) for i in range(0, len(data), 2)]


def array(name, ctype, values):
    body = ",".join(str(v) for v in values)
    return f"static const {ctype} {name}[] = {{{body}}};\n"


def main(desc_path, out_path):
    desc = Path(desc_path)
    language, codepage = 0x0409, 1252
    strings, versions, resources = {}, [], []
    for number, raw in enumerate(desc.read_text(encoding="utf-8").splitlines(), 1):
        line = raw.rstrip("\r")
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        parts = line.split(" ", 1)
        word, rest = parts[0], parts[1] if len(parts) > 1 else ""
        try:
            if word == "language":
                language = int(rest, 0)
            elif word == "codepage":
                codepage = int(rest, 0)
            elif word == "string":
                sid, _, text = rest.partition(" ")
                if int(sid) in strings:
                    raise ValueError(f"string {sid} given twice")
                strings[int(sid)] = unescape(text)
            elif word == "version":
                name, _, text = rest.partition(" ")
                versions.append((name, unescape(text)))
            elif word == "resource":
                rtype, rid, kind, payload = rest.split(" ", 3)
                if kind == "text":
                    data = unescape(payload).encode("utf-8")
                elif kind == "file":
                    data = (desc.parent / payload).read_bytes()
                else:
                    raise ValueError(f"unknown resource kind {kind}")
                resources.append((int(rtype), int(rid), data))
            else:
                raise ValueError(f"unknown directive {word}")
        except ValueError as error:
            sys.exit(f"{desc_path}:{number}: {error}")

    out = ["// Generated from " + desc.name + "; do not edit.\n",
           "#include <platform/ResourceTable.h>\n\n", "namespace {\n"]
    entries = []
    for index, sid in enumerate(sorted(strings)):
        units = utf16_units(strings[sid])
        out.append(array(f"s{index}", "char16_t", units + [0]))
        entries.append(f"{{{sid}u,{len(units)}u,s{index}}}")
    out.append("const ZavrelResourceString strings[] = {" + ",".join(entries or ["{0,0,nullptr}"]) + "};\n")
    entries = []
    for index, (name, value) in enumerate(versions):
        out.append(array(f"vn{index}", "char16_t", utf16_units(name) + [0]))
        out.append(array(f"vv{index}", "char16_t", utf16_units(value) + [0]))
        entries.append(f"{{vn{index},vv{index}}}")
    out.append("const ZavrelVersionString versions[] = {" + ",".join(entries or ["{nullptr,nullptr}"]) + "};\n")
    entries = []
    for index, (rtype, rid, data) in enumerate(resources):
        out.append(array(f"r{index}", "unsigned char", list(data) + [0]))
        entries.append(f"{{{rtype}u,{rid}u,{len(data)}u,r{index}}}")
    out.append("const ZavrelResource resources[] = {" + ",".join(entries or ["{0,0,0,nullptr}"]) + "};\n")
    out.append("}  // namespace\n\n")
    out.append('extern "C" __attribute__((visibility("default"))) const ZavrelResourceTable zavrel_resource_table = {\n')
    out.append(f"    0x5A52544Bu, {language}, {codepage}, {len(strings)}u, strings, {len(resources)}u, resources, "
               f"{len(versions)}u, versions}};\n")
    Path(out_path).write_text("".join(out), encoding="utf-8")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: gen_resource_module.py <description> <output.cpp>")
    main(sys.argv[1], sys.argv[2])
