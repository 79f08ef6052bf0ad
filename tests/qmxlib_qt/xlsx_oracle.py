#!/usr/bin/python3
"""Independent spreadsheet oracle for the spreadsheet tests, built on openpyxl and xlwt.

  xlsx_oracle.py dump BOOK.xlsx        prints the workbook as JSON (openpyxl's reading)
  xlsx_oracle.py make CASE OUT ...     writes test workbooks (see CASES), one per pair

The dump: {"active": index, "sheets": [{"name", "widths": {"A": w}, "dimension",
"cells": [[coordinate, data_type, value, number_format], ...]}]}.
"""
import io
import json
import sys
import zipfile

import openpyxl

CN = "\u4e2d\u6587\u96f6\u4ef6"  # Chinese part name


def dump(path):
    wb = openpyxl.load_workbook(path)
    out = {"active": wb.sheetnames.index(wb.active.title), "sheets": []}
    for ws in wb.worksheets:
        sheet = {"name": ws.title, "dimension": ws.calculate_dimension(),
                 "widths": {k: v.width for k, v in ws.column_dimensions.items() if v.customWidth},
                 "cells": []}
        for row in ws.iter_rows():
            for c in row:
                if c.value is None and c.number_format == "General":
                    continue
                sheet["cells"].append([c.coordinate, c.data_type, c.value, c.number_format])
        out["sheets"].append(sheet)
    json.dump(out, sys.stdout, ensure_ascii=False, default=str)


def replace_parts(path, parts, drop=()):
    """Rewrites the zip at path with the given part names replaced or added."""
    with zipfile.ZipFile(path) as z:
        old = {n: z.read(n) for n in z.namelist() if n not in drop}
    old.update({k: v.encode("utf-8") if isinstance(v, str) else v for k, v in parts.items()})
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in old.items():
            z.writestr(name, data)


SHEET_HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' \
    '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'


def with_shared_strings(out, sheet_xml, strings_xml):
    """An openpyxl workbook whose sheet and shared strings are the given XML."""
    openpyxl.Workbook().save(out)
    with zipfile.ZipFile(out) as z:
        types = z.read("[Content_Types].xml").decode()
        rels = z.read("xl/_rels/workbook.xml.rels").decode()
    types = types.replace("</Types>", '<Override PartName="/xl/sharedStrings.xml" ContentType='
                          '"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
    rels = rels.replace("</Relationships>", '<Relationship Id="rIdSST" Target="sharedStrings.xml" Type='
                        '"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings"/>'
                        '</Relationships>')
    replace_parts(out, {"[Content_Types].xml": types, "xl/_rels/workbook.xml.rels": rels,
                        "xl/worksheets/sheet1.xml": sheet_xml, "xl/sharedStrings.xml": strings_xml})


def make_values(out):
    # Shared strings (plain, rich text runs, a phonetic run to leave out, an escaped character),
    # an inline string, numbers, booleans, cached formula results and an error value.
    strings = ('<?xml version="1.0" encoding="UTF-8"?>'
               '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="4" uniqueCount="4">'
               '<si><t>part1</t></si>'
               '<si><r><rPr><b/></rPr><t>ri</t></r><r><t xml:space="preserve">ch </t></r>'
               '<rPh sb="0" eb="1"><t>PHONETIC</t></rPh></si>'
               '<si><t>' + CN + '</t></si>'
               '<si><t>a_x000D_b &amp; &lt;c&gt;</t></si>'
               '</sst>')
    sheet = (SHEET_HEAD + '<sheetData>'
             '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>3</v></c><c r="C1" t="b"><v>1</v></c></row>'
             '<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2" t="n"><v>2.5</v></c><c r="C2" t="b"><v>0</v></c></row>'
             '<row r="3"><c r="A3" t="s"><v>2</v></c><c r="B3"><v>-7</v></c>'
             '<c r="C3" t="inlineStr"><is><t>inline</t></is></c></row>'
             '<row r="4"><c r="A4" t="s"><v>3</v></c><c r="B4"><f>B1*2</f><v>6</v></c>'
             '<c r="C4" t="str"><f>A1&amp;"x"</f><v>part1x</v></c></row>'
             '<row r="5"><c r="A5" t="e"><f>1/0</f><v>#DIV/0!</v></c><c r="B5"><v>1E+20</v></c>'
             '<c r="C5"><f>NOW()</f></c></row>'
             '<row><c t="inlineStr"><is><t>no reference</t></is></c><c><v>0.1</v></c></row>'
             '</sheetData></worksheet>')
    with_shared_strings(out, sheet, strings)


def make_range3(out):
    # The used range starts at row 3: rows 3 to 5 hold parts.
    wb = openpyxl.Workbook()
    ws = wb.active
    for i, (name, amount) in enumerate([("p3", 1), ("p4", 2), ("p5", 3)]):
        ws.cell(row=3 + i, column=1, value=name)
        ws.cell(row=3 + i, column=2, value=amount)
    wb.save(out)


def make_rows(out, count=10000):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Parts"
    for i in range(1, count + 1):
        ws.append(["part%d" % i, i % 7 + 1, 1.0, 1.0])
    wb.save(out)


def make_two_sheets(out):
    wb = openpyxl.Workbook()
    wb.active.title = "First"
    wb.active["A1"] = "first"
    second = wb.create_sheet("Second")
    second["A1"] = "second"
    wb.active = 1
    wb.save(out)


def make_import(out):
    # A parts list as the office sends it: a header row, equal names in two spellings, a name
    # leading out of the folder, a missing file, odd amounts.
    wb = openpyxl.Workbook()
    ws = wb.active
    for row in [("Name", "Amount"), ("part1", 3), ("PART1.DXF", 3), ("../x", 2), ("missing", 4),
                ("Other", "abc"), (" ", 5), ("neg", -2), ("Bracket.dxf", None)]:
        ws.append(list(row))
    wb.save(out)


def make_empty(out):
    openpyxl.Workbook().save(out)


def make_entity_bomb(out):
    lol = '<!DOCTYPE worksheet [<!ENTITY a "aaaaaaaaaa">' + "".join(
        '<!ENTITY %s "%s">' % (chr(98 + i), ("&%s;" % chr(97 + i)) * 10) for i in range(8)) + ']>'
    sheet = ('<?xml version="1.0"?>' + lol +
             '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
             '<row r="1"><c r="A1" t="inlineStr"><is><t>&i;</t></is></c></row></sheetData></worksheet>')
    openpyxl.Workbook().save(out)
    replace_parts(out, {"xl/worksheets/sheet1.xml": sheet})


def make_far_cell(out):
    sheet = SHEET_HEAD + '<sheetData><row r="1"><c r="XFE1"><v>1</v></c></row></sheetData></worksheet>'
    openpyxl.Workbook().save(out)
    replace_parts(out, {"xl/worksheets/sheet1.xml": sheet})


def make_far_row(out):
    sheet = SHEET_HEAD + '<sheetData><row r="1048577"><c><v>1</v></c></row></sheetData></worksheet>'
    openpyxl.Workbook().save(out)
    replace_parts(out, {"xl/worksheets/sheet1.xml": sheet})


def make_xls(out):
    import xlwt
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Parts")
    rows = [("Name", "Amount"), ("part1", 3), (CN, 2.5), ("=1+1", -1)]
    for r, (name, amount) in enumerate(rows):
        ws.write(r, 0, name)
        ws.write(r, 1, amount)
    ws.write(5, 0, "last")  # row 6, after an empty row 5
    wb.add_sheet("Empty")
    wb.save(out)


CASES = {"values": make_values, "range3": make_range3, "rows10000": make_rows, "two_sheets": make_two_sheets,
         "import": make_import, "empty": make_empty, "entity_bomb": make_entity_bomb,
         "far_cell": make_far_cell, "far_row": make_far_row, "xls": make_xls}

if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "dump":
        dump(sys.argv[2])
    elif len(sys.argv) >= 4 and len(sys.argv) % 2 == 0 and sys.argv[1] == "make" and \
            all(c in CASES for c in sys.argv[2::2]):
        for case, out in zip(sys.argv[2::2], sys.argv[3::2]):
            CASES[case](out)
    else:
        raise SystemExit(__doc__)
