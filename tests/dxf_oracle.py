#!/usr/bin/python3
# tests/dxf_oracle.py
# Checks the converter's reading of drawings by their entities
# (TESSEL_DXF_ENTITIES) against ezdxf's reading of the same drawings, facet
# by facet. ezdxf reads each entity's vertices and faces (virtual_entities()
# places an INSERT's block); the converter's own rules are applied to that
# data here: faces (1, 2, 4) and (3, 4, 2) without the ones that have no
# area, the cells of polygon meshes, MESH faces split from their first
# vertex, every element of an array INSERT.
#
#   /usr/bin/python3 tests/dxf_oracle.py drawings TESSEL
#       makes drawings with ezdxf (R12, R2000, R2018) and checks each
#   /usr/bin/python3 tests/dxf_oracle.py samples TESSEL FOLDER
#       checks every DXF drawing in FOLDER (exit 77 when there is none)
#
# Exit status 0 when every facet agrees, 1 with a list of what differs.
import math
import os
import struct
import subprocess
import sys
import tempfile

import ezdxf
from ezdxf.math import Vec3

SKIPPED = 77


# ---- the converter's rules applied to ezdxf's data ------------------------

def to_float(x):
    """The single-precision value nearest to x, as a Python float."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def has_area(a, b, c):
    """The cross product of (b - a) and (c - a), in double, is not zero."""
    u = [b[i] - a[i] for i in range(3)]
    v = [c[i] - a[i] for i in range(3)]
    n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
         u[0] * v[1] - u[1] * v[0])
    return not (n[0] == 0 and n[1] == 0 and n[2] == 0)


def facets_of(corners):
    """The facets (1, 2, 4) and (3, 4, 2) of a face, those with area."""
    c = [tuple(to_float(v) for v in p) for p in corners]
    facets = []
    for a, b, d in ((c[0], c[1], c[3]), (c[2], c[3], c[1])):
        if has_area(a, b, d):
            facets.append((a, b, d))
    return facets


def triangle(a, b, c):
    return [a, b, c, c]


def polymesh_faces(e):
    flags = e.dxf.flags
    frame = [v.dxf.location for v in e.vertices if not v.dxf.flags & 8]
    fitted = [v.dxf.location for v in e.vertices if v.dxf.flags & 8]
    m, n = e.dxf.m_count, e.dxf.n_count
    grid = frame
    if e.dxf.get("smooth_type", 0) != 0 and fitted:
        grid = fitted
        m, n = e.dxf.m_smooth_density, e.dxf.n_smooth_density
    rows = m if flags & 1 else m - 1
    columns = n if flags & 32 else n - 1
    faces = []
    for i in range(rows):
        below = (i + 1) % m
        for j in range(columns):
            right = (j + 1) % n
            faces.append([grid[i * n + j], grid[i * n + right],
                          grid[below * n + right], grid[below * n + j]])
    return faces


def mesh_faces(e):
    vertices = list(e.vertices)
    faces = []
    for face in e.faces:
        points = [vertices[i] for i in face]
        if len(points) == 3:
            faces.append(triangle(*points))
        elif len(points) == 4:
            faces.append(points)
        elif len(points) > 4:
            for k in range(2, len(points)):
                faces.append(triangle(points[0], points[k - 1], points[k]))
    return faces


def insert_faces(insert, faces):
    dxf = insert.dxf
    for row in range(max(dxf.row_count, 1)):
        for column in range(max(dxf.column_count, 1)):
            # Every element, each offset turned with the block, unscaled.
            offset = Vec3(column * dxf.column_spacing,
                          row * dxf.row_spacing).rotate_deg(dxf.rotation)
            attributes = insert.dxfattribs(drop={
                "handle", "owner", "row_count", "column_count",
                "row_spacing", "column_spacing"})
            attributes["insert"] = Vec3(dxf.insert) + offset
            element = ezdxf.entities.Insert.new(dxfattribs=attributes,
                                                doc=insert.doc)
            for entity in element.virtual_entities():
                entity_faces(entity, faces)


def entity_faces(e, faces):
    kind = e.dxftype()
    if kind == "3DFACE":
        faces.append([e.dxf.vtx0, e.dxf.vtx1, e.dxf.vtx2, e.dxf.vtx3])
    elif kind == "POLYLINE" and e.is_poly_face_mesh:
        for face in e.faces():
            points = [v.dxf.location for v in face[:-1]]
            if len(points) == 3:
                faces.append(triangle(*points))
            elif len(points) == 4:
                faces.append(points)
    elif kind == "POLYLINE" and e.is_polygon_mesh:
        faces.extend(polymesh_faces(e))
    elif kind == "MESH":
        faces.extend(mesh_faces(e))
    elif kind == "INSERT":
        insert_faces(e, faces)


def expected_facets(path):
    doc = ezdxf.readfile(path)
    faces = []
    for e in doc.modelspace():
        entity_faces(e, faces)
    facets = []
    for face in faces:
        facets.extend(facets_of(face))
    return facets


# ---- the output ---------------------------------------------------------

def e_field(v):
    """v in the 12-character E12.3 field, rounded from its exact value."""
    if v == 0:
        return "   0.000E+00"
    mantissa, exponent = ("%.2e" % abs(v)).split("e")
    power = int(exponent) + 1
    text = "%s0.%sE%s%02d" % ("-" if v < 0 else "", mantissa.replace(".", ""),
                              "+" if power >= 0 else "-", abs(power))
    return text.rjust(12)


def neighbours(v, ulps=2):
    """The E fields of v and of the floats up to ulps steps from it: a
    transform made in another order may round a last bit the other way."""
    bits = struct.unpack("<i", struct.pack("<f", v))[0]
    fields = set()
    for step in range(-ulps, ulps + 1):
        w = struct.unpack("<f", struct.pack("<I", (bits + step) % 2**32))[0]
        if math.isfinite(w):
            fields.add(e_field(w))
    return fields


def normal_fields(vertices):
    """The facet normal the program writes: the unit normal of the vertices
    as printed, rounded to single precision; zero without area."""
    p = [[float(line[6 + 12 * i:18 + 12 * i]) for i in range(3)]
         for line in vertices]
    u = [p[1][i] - p[0][i] for i in range(3)]
    v = [p[2][i] - p[0][i] for i in range(3)]
    n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
         u[0] * v[1] - u[1] * v[0]]
    length = math.sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2])
    if not (length > 0) or math.isinf(length):
        n, length = [0.0, 0.0, 0.0], 1.0
    return "facet normal" + "".join(e_field(to_float(c / length)) for c in n)


def stl_facets(data):
    """The facets of an output.stl: (normal line, three vertex lines)."""
    text = data.decode("latin-1")
    if not text.endswith("\r\n"):
        raise ValueError("the output does not end in CR LF")
    lines = text[:-2].split("\r\n")
    if lines[0] != "solid sample" or lines[-1] != "endsolid sample":
        raise ValueError("the framing lines are missing")
    body = lines[1:-1]
    if len(body) % 7 != 0:
        raise ValueError("%d lines between the framing lines" % len(body))
    facets = []
    for k in range(0, len(body), 7):
        lines7 = body[k:k + 7]
        if (lines7[1], lines7[5], lines7[6]) != ("outer loop", "endloop",
                                                 "endfacet"):
            raise ValueError("facet %d is not laid out as a facet" % (k // 7))
        facets.append((lines7[0], lines7[2:5]))
    return facets


def compare(expected, data):
    """What differs between the expected facets and the output's."""
    try:
        written = stl_facets(data)
    except ValueError as e:
        return [str(e)]
    problems = []
    if len(written) != len(expected):
        problems.append("%d facets written, %d expected" %
                        (len(written), len(expected)))
    for k, (facet, (normal, vertices)) in enumerate(zip(expected, written)):
        # A sine of 180 degrees is 1.2E-16 in ezdxf and 0 in the converter,
        # which takes the multiples of 90 degrees exactly: values this close
        # to zero beside the facet's size are the same zero.
        size = max([abs(c) for corner in facet for c in corner] + [1.0])
        for corner, line in zip(facet, vertices):
            fields = [line[6 + 12 * i:18 + 12 * i] for i in range(3)]
            if not line.startswith("vertex") or any(
                    field not in neighbours(value) and
                    not (abs(value) < 1e-12 * size and
                         abs(float(field)) < 1e-12 * size)
                    for field, value in zip(fields, corner)):
                problems.append("facet %d: %r written, %s expected" %
                                (k, line, "".join(e_field(c) for c in corner)))
        if normal != normal_fields(vertices):
            problems.append("facet %d: %r written, %r expected" %
                            (k, normal, normal_fields(vertices)))
        if len(problems) > 10:
            break
    return problems


def run_converter(tessel, drawing):
    """Runs the converter on drawing in a scratch folder with an empty
    environment and the switch set; its status, output and error text."""
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "input.txt"), "w") as f:
            f.write("'%s'\n" % os.path.abspath(drawing))
        run = subprocess.run(
            [os.path.abspath(tessel)], cwd=folder, capture_output=True,
            env={"TESSEL_DXF_ENTITIES": "yes", "TSL_DISABLE_STACK_TRACE": "1"})
        path = os.path.join(folder, "output.stl")
        data = open(path, "rb").read() if os.path.exists(path) else b""
        return run.returncode, data, run.stderr.decode("latin-1")


def check(tessel, drawings):
    failures = 0
    for drawing in drawings:
        expected = expected_facets(drawing)
        status, data, err = run_converter(tessel, drawing)
        problems = compare(expected, data) if status == 0 else [
            "status %d: %s" % (status, err.strip())]
        name = os.path.basename(drawing)
        if problems:
            failures += 1
            print("FAIL %s" % name)
            for p in problems:
                print("  " + p)
        else:
            print("ok   %s: %d facets" % (name, len(expected)))
    return failures


# ---- drawings made with ezdxf -------------------------------------------

def add_leaf_geometry(layout, version):
    """A face, a triangle, a polyface and (from R2010 on) a MESH."""
    layout.add_3dface([(0, 0, 0), (2, 0, 0), (2, 1, 0.5), (0, 1, 0)])
    layout.add_3dface([(0, 0, 1), (1, 0, 1), (0, 1, 2), (0, 1, 2)])
    polyface = layout.add_polyface()
    polyface.append_faces([
        [(0, 0, 3), (1, 0, 3), (1, 1, 3), (0, 1, 3)],
        [(1, 0, 3), (2, 0, 3.25), (1, 1, 3)],
    ])
    if version != "R12" and version != "R2000":
        mesh = layout.add_mesh()
        with mesh.edit_data() as data:
            data.vertices = [(0, 0, 5), (1, 0, 5), (1, 1, 5.5), (0, 1, 5),
                             (-1, 0.5, 5)]
            data.faces = [[0, 1, 2], [0, 2, 3], [0, 1, 2, 3, 4]]


def make_faces(doc, version):
    msp = doc.modelspace()
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)])
    # A triangle stored with its fourth corner on its third: one facet.
    msp.add_3dface([(0, 0, 0), (1.5, 0, 0.25), (0, 2.75, -1), (0, 2.75, -1)])
    # Corner 2 on corner 1: the other facet alone.
    msp.add_3dface([(3, 3, 3), (3, 3, 3), (4, 5, 3), (3, 5, 4)])
    # All on one line: nothing.
    msp.add_3dface([(0, 0, 0), (1, 1, 1), (2, 2, 2), (3, 3, 3)])
    # Not planar, small and large magnitudes, negative values.
    msp.add_3dface([(-1e-3, 2e-5, 123456.789), (-7.25, 1e6, 0.1),
                    (3.14159, -2.71828, 1.41421), (1e-30, -1e30, 42)])
    # Paper space is not written.
    doc.layout("Layout1").add_3dface([(0, 0, 0), (9, 0, 0), (9, 9, 0)] * 1 +
                                     [(0, 9, 0)])


def make_polyface(doc, version):
    msp = doc.modelspace()
    polyface = msp.add_polyface()
    polyface.append_faces([
        [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)],
        [(1, 0, 0), (2, 0, 0.5), (1, 1, 0)],
        [(0, 1, 0), (1, 1, 0), (0.5, 2, 1), (0, 2, 0)],
    ])
    faces = list(polyface.faces())
    # An invisible edge: a negative index counts by its size.
    faces[0][-1].dxf.vtx1 = -faces[0][-1].dxf.vtx1
    # A face record of two indices gives nothing.
    faces[2][-1].dxf.vtx2 = 0
    faces[2][-1].dxf.vtx3 = 0


def make_polymesh(doc, version):
    msp = doc.modelspace()
    for m_close, n_close, dz in ((False, False, 0), (True, False, 5),
                                 (False, True, 10), (True, True, 15)):
        mesh = msp.add_polymesh((3, 4), dxfattribs={"m_close": m_close,
                                                    "n_close": n_close})
        for i in range(3):
            for j in range(4):
                mesh.set_mesh_vertex(
                    (i, j), (j + 0.5 * i, i * 1.25, dz + math.sin(i + j)))
    # A smoothed mesh that holds its fitted surface (3 x 2 vertices flagged
    # 8) besides its 2 x 2 frame, and one without it.
    smooth = msp.add_polymesh((2, 2), dxfattribs={
        "smooth_type": 6, "m_smooth_density": 3, "n_smooth_density": 2})
    for i in range(2):
        for j in range(2):
            smooth.set_mesh_vertex((i, j), (20 + j, i, 0))
    smooth.append_vertices(
        [(20 + 0.5 * j, 0.5 * i, 0.125 * i * j) for i in range(3)
         for j in range(2)], dxfattribs={"flags": 8})
    frame = msp.add_polymesh((2, 3), dxfattribs={"smooth_type": 5,
                                                 "m_smooth_density": 6,
                                                 "n_smooth_density": 6})
    for i in range(2):
        for j in range(3):
            frame.set_mesh_vertex((i, j), (30 + j, i, i * j))


def make_mesh(doc, version):
    msp = doc.modelspace()
    mesh = msp.add_mesh(dxfattribs={"subdivision_levels": 2})
    with mesh.edit_data() as data:
        data.vertices = [(0, 0, 0), (2, 0, 0), (2, 2, 0), (0, 2, 0),
                         (1, 3, 1), (-1, 1, 0.5)]
        data.faces = [[0, 1, 2], [0, 2, 3], [3, 2, 4], [0, 1, 2, 4, 3, 5],
                      [1, 2]]


def make_inserts(doc, version):
    msp = doc.modelspace()
    leaf = doc.blocks.new("LEAF", base_point=(0.5, 0.25, 0))
    add_leaf_geometry(leaf, version)
    middle = doc.blocks.new("MIDDLE", base_point=(1, 0, 0))
    middle.add_3dface([(0, 0, -1), (1, 0, -1), (1, 1, -1), (0, 1, -1)])
    middle.add_blockref("LEAF", (3, 0, 0), dxfattribs={
        "rotation": 90, "xscale": 2, "yscale": 3, "zscale": 0.5})
    middle.add_blockref("leaf", (0, 5, 0), dxfattribs={
        "column_count": 2, "row_count": 3, "column_spacing": 4,
        "row_spacing": 2.5})
    top = doc.blocks.new("TOP")
    top.add_blockref("MIDDLE", (0, 0, 2), dxfattribs={"rotation": 270})
    # Defined and never inserted: not written.
    doc.blocks.new("UNUSED").add_3dface(
        [(0, 0, 0), (50, 0, 0), (50, 50, 0), (0, 50, 0)])

    msp.add_blockref("LEAF", (0, 0, 0))
    msp.add_blockref("LEAF", (10, 0, 0), dxfattribs={
        "rotation": 30, "xscale": 1.5, "yscale": 1.5, "zscale": 1.5})
    msp.add_blockref("LEAF", (0, 10, 0), dxfattribs={
        "rotation": -180, "xscale": -1, "yscale": 2})
    msp.add_blockref("MIDDLE", (20, 0, 0), dxfattribs={"rotation": 180})
    msp.add_blockref("TOP", (0, 0, 30), dxfattribs={"rotation": 45})
    msp.add_blockref("LEAF", (5, 5, 5), dxfattribs={
        "extrusion": (0, 1, 1), "rotation": 90})
    msp.add_blockref("LEAF", (5, 5, 5), dxfattribs={"extrusion": (0, 0, -1)})
    msp.add_blockref("MIDDLE", (1, 2, 3), dxfattribs={
        "extrusion": (0.01, 0.005, 1), "rotation": 12.5})
    msp.add_blockref("LEAF", (-40, 0, 0), dxfattribs={
        "column_count": 3, "row_count": 2, "column_spacing": 6,
        "row_spacing": 7, "rotation": 90})
    doc.layout("Layout1").add_blockref("LEAF", (0, 0, 0))


def make_drawings(folder):
    makers = [("faces", make_faces), ("polyface", make_polyface),
              ("polymesh", make_polymesh), ("mesh", make_mesh),
              ("inserts", make_inserts)]
    paths = []
    for version in ("R12", "R2000", "R2018"):
        for name, make in makers:
            # MESH exists from R2010 on.
            if name == "mesh" and version != "R2018":
                continue
            doc = ezdxf.new(version)
            make(doc, version)
            path = os.path.join(folder, "%s_%s.dxf" % (name, version))
            doc.saveas(path)
            paths.append(path)
    return paths


def main(argv):
    if len(argv) >= 3 and argv[1] == "drawings":
        with tempfile.TemporaryDirectory() as folder:
            failures = check(argv[2], make_drawings(folder))
    elif len(argv) >= 4 and argv[1] == "samples":
        folder = argv[3]
        drawings = sorted(
            os.path.join(folder, f) for f in (os.listdir(folder)
                                              if os.path.isdir(folder) else [])
            if f.lower().endswith(".dxf"))
        if not drawings:
            print("SKIP: no DXF drawings in %s" % folder)
            return SKIPPED
        failures = check(argv[2], drawings)
    else:
        print(__doc__ or "usage: dxf_oracle.py drawings|samples TESSEL [FOLDER]")
        return 2
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
