#!/usr/bin/python3
"""Records what LibreOffice makes of row deletes and inserts, for the row-shift tests.

Builds one workbook per operation from the cases below, lets a headless LibreOffice save it
once untouched and once after deleting or inserting the rows, and writes every case's text
before and after as row_shift_cases.tsv. Needs python3-uno (Debian's, hence /usr/bin/python3)
and libreoffice-calc-nogui; the tests read only the table.

    /usr/bin/python3 make_row_shift_cases.py [OUT.tsv]
"""
import os, re, shutil, subprocess, sys, tempfile, time, zipfile
from xml.sax.saxutils import escape, quoteattr
import xml.etree.ElementTree as ET

QUOTED = "It's 품목"
SHEETS = ['First', 'Items', 'Last', 'Other', QUOTED]
MAX_ROW = 1048576

# (delete|insert, sheet, first row, count)
OPERATIONS = [
    ('delete', 'Items', 5, 1),
    ('delete', 'Items', 4, 3),
    ('delete', 'Items', 4, 1),
    ('delete', 'Items', 1, 2),
    ('delete', 'Items', 1048575, 2),
    ('insert', 'Items', 5, 2),
    ('insert', 'Items', 1, 1),
    ('insert', 'Items', 8, 1),
    ('insert', 'Items', 7, 1),
    ('delete', QUOTED, 5, 1),
    ('insert', QUOTED, 5, 1),
]

# Cell formulas: (sheet it stands on, formula without "=").
FORMULAS = [(s, f) for s, fs in [
    ('Items', [
        'A5', '$A$5', 'A$5+$A5', 'A4+A6', 'SUM(A3:A7)', 'SUM(A5:A6)', 'SUM(A4:A5)', 'SUM(A1:A2)',
        'SUM(A7:B9)', 'SUM($A$4:$B$8)', 'SUM(3:5)', 'SUM($5:$5)', 'SUM(A:A)+SUM($B:$C)', 'A5:A5',
        'SUM(A$5:$A6)', 'SUM(A5:B6:C7)', 'SUM(A4:A4:A6)', 'a5+$b$6',
        'SUM(A1000:A1048576)', 'SUM(1000:1048576)', 'SUM(A1:A1048576)', 'SUM(A3:A1048576)',
        'SUM(1:1048576)',
        '"A5"&A5&"it""s A5"', 'LOG10(A5)+ATAN2(A5,1)', 'IFERROR(#N/A,A5)+IF(ISERROR(#REF!),1,0)',
        'SUM(A5*{1,2;3,4})+SUM({"A5",5})', 'A5^2+1E3+1.5E+3-A5%', 'SUM(A4:A6 A5:B5)+SUM((A4,A6))',
        'SUM(A5:INDEX(A:A,10))', 'TRUE+A5', '_xlfn.CONCAT(A5,"x")', 'One+Span+A5', 'R1C1+A5',
        'SUM(Table1[Val])+A5', 'SUM(Table1[#All])', '[1]Items!A5+[1]Items!$A$5:$B$6+A5',
        "'It''s 품목'!A5+Other!A5:A6+First!5:5", 'Items!A5+Items!A4:A6', 'SUM(Other!A5,A5)',
    ]),
    ('Other', [
        'Items!A5', 'Items!A5:B5', 'Items!A4:B6', 'Items!$A$4:$B$9', 'Items!A3', 'A5+Items!A6',
        'Items!5:5', 'Items!$3:$7', 'Items!A:A', "'Items'!A6",
        # Near the last row: from another sheet, as LibreOffice 7.4 crashes now and then on an
        # insert that pushes a reference of the operated sheet's own formulas off the sheet.
        'Items!A1048576', 'Items!A1048575', 'SUM(Items!A1048575:A1048576)',
        'SUM(Items!A1048570:A1048576)', 'SUM(Items!A1048570:A1048575)',
        'SUM(Items!A1048575:B1048575)', 'SUM(Items!1048576:1048576)', 'Items!1048570:1048575',
        'SUM(First:Last!A5)', 'SUM(First:Last!A4:A6)', 'SUM(First:Last!A6)',
        'SUM(First:Last!A5:A6)', 'SUM(First:Last!A3)', 'SUM(Items:Last!A6)', 'SUM(Items:Last!A5)',
        'SUM(First:Items!A4:A8)', 'SUM(Last:Other!A5)', 'SUM(Items:Items!A6)',
        'SUM(Other:First!A4:A6)',
        "'It''s 품목'!A5+'It''s 품목'!A4:B6", '"Items!A5"&Items!A6', 'INDIRECT("Items!A5")',
    ]),
    (QUOTED, ['A5+A4:A6', 'Items!A5+A6', 'SUM(A5:A6)']),
] for f in fs]

# Defined names: (name, sheet it belongs to or None, formula).
NAMES = [
    ('One', None, 'Items!$A$5'), ('Span', None, 'Items!$A$4:$B$7'), ('Rel', None, 'Items!A6'),
    ('MixedRow', None, 'Items!A$6'), ('MixedCol', None, 'Items!$A6'),
    ('MixedArea', None, 'Items!$A$4:$A6'), ('Local', 'Other', 'Items!$B$5:$B$9'),
    ('Far', None, 'Items!$A$10:$A$20'), ('Other1', None, 'Other!$A$5'),
    ('Quoted', None, "'It''s 품목'!$A$5:$A$6"), ('Sum', None, 'SUM(Items!$A$4:$A$6)+1'),
    ('_xlnm.Print_Area', 'Items', 'Items!$A$1:$D$20'),
    ('_xlnm.Print_Titles', 'Items', 'Items!$4:$5'),
    ('_xlnm.Print_Titles', QUOTED, "'It''s 품목'!$1:$1"),
]

# Conditional formats and validations: (sheet, sqref, formula relative to the sqref's first
# cell). Each formats a column of its own (rows move, columns never do), so before and after
# pair by the column.
CONDITIONAL = [
    ('Items', 'J5:J10', 'J5>3'), ('Items', 'K3:K6 K9', 'AND(K3>0,$A$5>0)'),
    ('Items', 'L5', 'L5=1'), ('Items', 'M2:M10', 'M2>A4'), ('Items', 'N4:N8', 'N4>N2'),
    ('Items', 'O2:O1048576', 'O2>100'), ('Items', 'P5:P6', 'P5>$A$5'),
    ('Items', 'Q4:Q6', 'Q4>Other!A5'), ('Items', 'R6:R7', 'R6>R5'), ('Items', 'S1:S3', 'S1>0'),
    (QUOTED, 'J5:J8', 'J5>A5'),
]
VALIDATIONS = [
    ('Items', 'J5:J10', 'J5>0'), ('Items', 'K5', 'K5>0'), ('Items', 'L3:L8 L12', 'L3>$A$4'),
    ('Items', 'M2:M1048576', 'M2>0'), ('Items', 'N7:N9', 'N7>$A$5'),
    ('Items', 'O3:O9', 'COUNTIF($A$4:$A$6,O3)=0'), ('Items', 'P5:P6', 'P5>0'),
    ('Items', 'Q3:Q4 Q6', 'Q3<>Other!$A$6'),
]
MERGES = [
    ('Items', 'C4:D6'), ('Items', 'E4:E5'), ('Items', 'F5:G5'), ('Items', 'H8:H9'),
    ('Items', 'J11:K12'), ('Items', 'L14:M16'), ('Items', 'N1:N2'), ('Items', 'O4:P5'),
    ('Items', 'Q5:R6'),
    (QUOTED, 'C5:D6'),
]
HYPERLINKS = [('Items', 'A5'), ('Items', 'B6'), ('Items', 'C3'), (QUOTED, 'B5')]
TABLES = [('Items', 'Table1', 'H20:I30', ['Col', 'Val']), ('Items', 'Table2', 'J4:K6', ['K', 'V'])]
AUTOFILTER = {QUOTED: 'A3:B12'}



def col_letters(c):
    s = ''
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def col_number(letters):
    n = 0
    for ch in letters.upper():
        n = n * 26 + ord(ch) - 64
    return n


def first_column(ref):
    return col_number(re.match(r'\$?([A-Za-z]+)', ref).group(1))


# ---- the workbook ----------------------------------------------------------------------------

NS = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
R_NS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
CT = 'application/vnd.openxmlformats-officedocument.spreadsheetml.'
HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'


def rels(items):
    return HEAD + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' + ''.join(
        '<Relationship Id="%s" Type="%s" Target="%s"%s/>' % (i, REL + t, escape(target), ' TargetMode="External"' if ext else '')
        for i, t, target, ext in items) + '</Relationships>'


def build(path):
    cells = {s: {} for s in SHEETS}
    for s in SHEETS:
        for r in range(1, 41):
            cells[s][(r, 1)] = r
            cells[s][(r, 2)] = r * 10
    for k, (s, f) in enumerate(FORMULAS):
        cells[s][(100 + 2 * k, 5)] = 'case%d' % k
        cells[s][(100 + 2 * k, 6)] = '=' + f
    for s, ref in HYPERLINKS:
        m = re.match(r'([A-Z]+)(\d+)$', ref)
        cells[s][(int(m.group(2)), col_number(m.group(1)))] = 'link ' + ref
    tables_of = {s: [] for s in SHEETS}
    for n, (s, name, ref, columns) in enumerate(TABLES, 1):
        tables_of[s].append((n, name, ref, columns))
        m = re.match(r'([A-Z]+)(\d+):([A-Z]+)(\d+)$', ref)
        c0, r0, r1 = col_number(m.group(1)), int(m.group(2)), int(m.group(4))
        for k, cname in enumerate(columns):
            cells[s][(r0, c0 + k)] = cname
            for r in range(r0 + 1, r1 + 1):
                cells[s][(r, c0 + k)] = r * (k + 1)

    z = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED)
    types = ['<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>',
             '<Default Extension="xml" ContentType="application/xml"/>',
             '<Override PartName="/xl/workbook.xml" ContentType="%ssheet.main+xml"/>' % CT,
             '<Override PartName="/xl/styles.xml" ContentType="%sstyles+xml"/>' % CT,
             '<Override PartName="/xl/externalLinks/externalLink1.xml" ContentType="%sexternalLink+xml"/>' % CT]
    for i in range(1, len(SHEETS) + 1):
        types.append('<Override PartName="/xl/worksheets/sheet%d.xml" ContentType="%sworksheet+xml"/>' % (i, CT))
    for n in range(1, len(TABLES) + 1):
        types.append('<Override PartName="/xl/tables/table%d.xml" ContentType="%stable+xml"/>' % (n, CT))
    z.writestr('[Content_Types].xml', HEAD + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' + ''.join(types) + '</Types>')
    z.writestr('_rels/.rels', rels([('rId1', 'officeDocument', 'xl/workbook.xml', False)]))

    wb = [HEAD, '<workbook xmlns="%s" xmlns:r="%s"><sheets>' % (NS, R_NS)]
    wbrels = []
    for i, s in enumerate(SHEETS, 1):
        wb.append('<sheet name=%s sheetId="%d" r:id="rId%d"/>' % (quoteattr(s), i, i))
        wbrels.append(('rId%d' % i, 'worksheet', 'worksheets/sheet%d.xml' % i, False))
    wb.append('</sheets><externalReferences><externalReference r:id="rIdE"/></externalReferences><definedNames>')
    for name, local, text in NAMES:
        wb.append('<definedName name=%s%s>%s</definedName>' % (
            quoteattr(name), '' if local is None else ' localSheetId="%d"' % SHEETS.index(local), escape(text)))
    for s, ref in AUTOFILTER.items():
        wb.append('<definedName name="_xlnm._FilterDatabase" localSheetId="%d" hidden="1">%s!%s</definedName>' % (
            SHEETS.index(s), quote_sheet(s), absolute(ref)))
    wb.append('</definedNames></workbook>')
    wbrels += [('rIdS', 'styles', 'styles.xml', False), ('rIdE', 'externalLink', 'externalLinks/externalLink1.xml', False)]
    z.writestr('xl/workbook.xml', ''.join(wb))
    z.writestr('xl/_rels/workbook.xml.rels', rels(wbrels))
    z.writestr('xl/styles.xml', HEAD + '<styleSheet xmlns="%s"><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border/></borders><cellStyleXfs count="1"><xf/></cellStyleXfs><cellXfs count="1"><xf xfId="0"/></cellXfs><dxfs count="1"><dxf><font><b/></font></dxf></dxfs></styleSheet>' % NS)
    z.writestr('xl/externalLinks/externalLink1.xml', HEAD + '<externalLink xmlns="%s" xmlns:r="%s"><externalBook r:id="rId1"><sheetNames><sheetName val="Items"/></sheetNames><sheetDataSet><sheetData sheetId="0"><row r="5"><cell r="A5"><v>1</v></cell><cell r="B5"><v>2</v></cell></row><row r="6"><cell r="A6"><v>3</v></cell><cell r="B6"><v>4</v></cell></row></sheetData></sheetDataSet></externalBook></externalLink>' % (NS, R_NS))
    z.writestr('xl/externalLinks/_rels/externalLink1.xml.rels', rels([('rId1', 'externalLinkPath', 'book2.xlsx', True)]))

    for i, s in enumerate(SHEETS, 1):
        out = [HEAD, '<worksheet xmlns="%s" xmlns:r="%s"><sheetData>' % (NS, R_NS)]
        rows = {}
        for (r, c), v in cells[s].items():
            rows.setdefault(r, []).append((c, v))
        for r in sorted(rows):
            out.append('<row r="%d">' % r)
            for c, v in sorted(rows[r]):
                ref = col_letters(c) + str(r)
                if isinstance(v, str) and v.startswith('='):
                    out.append('<c r="%s"><f>%s</f></c>' % (ref, escape(v[1:])))
                elif isinstance(v, str):
                    out.append('<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, escape(v)))
                else:
                    out.append('<c r="%s"><v>%s</v></c>' % (ref, v))
            out.append('</row>')
        out.append('</sheetData>')
        if s in AUTOFILTER:
            out.append('<autoFilter ref="%s"/>' % AUTOFILTER[s])
        merges = [ref for ms, ref in MERGES if ms == s]
        if merges:
            out.append('<mergeCells count="%d">%s</mergeCells>' % (len(merges), ''.join('<mergeCell ref="%s"/>' % m for m in merges)))
        for prio, (cs, sqref, formula) in enumerate(CONDITIONAL, 1):
            if cs == s:
                out.append('<conditionalFormatting sqref="%s"><cfRule type="expression" dxfId="0" priority="%d"><formula>%s</formula></cfRule></conditionalFormatting>' % (sqref, prio, escape(formula)))
        dvs = [(k, sqref, f) for k, (vs, sqref, f) in enumerate(VALIDATIONS) if vs == s]
        if dvs:
            out.append('<dataValidations count="%d">' % len(dvs))
            for k, sqref, f in dvs:
                out.append('<dataValidation type="custom" allowBlank="1" showInputMessage="1" promptTitle="dv%d" prompt="p" sqref="%s"><formula1>%s</formula1></dataValidation>' % (k, sqref, escape(f)))
            out.append('</dataValidations>')
        links = [ref for ls, ref in HYPERLINKS if ls == s]
        sheet_rels = []
        if links:
            out.append('<hyperlinks>')
            for k, ref in enumerate(links, 1):
                out.append('<hyperlink ref="%s" r:id="rIdL%d"/>' % (ref, k))
                sheet_rels.append(('rIdL%d' % k, 'hyperlink', 'http://example.com/%s' % ref, True))
            out.append('</hyperlinks>')
        if tables_of[s]:
            out.append('<tableParts count="%d">' % len(tables_of[s]))
            for n, name, ref, columns in tables_of[s]:
                out.append('<tablePart r:id="rIdT%d"/>' % n)
                sheet_rels.append(('rIdT%d' % n, 'table', '../tables/table%d.xml' % n, False))
                z.writestr('xl/tables/table%d.xml' % n, HEAD + '<table xmlns="%s" id="%d" name="%s" displayName="%s" ref="%s" totalsRowShown="0"><autoFilter ref="%s"/><tableColumns count="%d">%s</tableColumns><tableStyleInfo name="TableStyleMedium2" showFirstColumn="0" showLastColumn="0" showRowStripes="1" showColumnStripes="0"/></table>' % (
                    NS, n, name, name, ref, ref, len(columns), ''.join('<tableColumn id="%d" name="%s"/>' % (k, c) for k, c in enumerate(columns, 1))))
            out.append('</tableParts>')
        out.append('</worksheet>')
        if sheet_rels:
            z.writestr('xl/worksheets/_rels/sheet%d.xml.rels' % i, rels(sheet_rels))
        z.writestr('xl/worksheets/sheet%d.xml' % i, ''.join(out))
    z.close()


def quote_sheet(s):
    return s if re.match(r'^[A-Za-z_][A-Za-z0-9_.]*$', s) else "'" + s.replace("'", "''") + "'"


def absolute(ref):
    return re.sub(r'([A-Z]+)(\d+)', r'$\1$\2', ref)


# ---- LibreOffice -----------------------------------------------------------------------------

def start_office(profile):
    import uno
    pipe = 'velmora_rows_%d_%s' % (os.getpid(), os.path.basename(profile))
    proc = subprocess.Popen(['soffice', '--headless', '--invisible', '--norestore', '--nologo',
                             '--nodefault', '-env:UserInstallation=' + uno.systemPathToFileUrl(profile),
                             '--accept=pipe,name=%s;urp;' % pipe],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext('com.sun.star.bridge.UnoUrlResolver', local)
    for _ in range(600):
        try:
            ctx = resolver.resolve('uno:pipe,name=%s;urp;StarOffice.ComponentContext' % pipe)
            break
        except Exception:
            time.sleep(0.1)
    else:
        proc.kill()
        raise RuntimeError('LibreOffice did not start')
    desktop = ctx.ServiceManager.createInstanceWithContext('com.sun.star.frame.Desktop', ctx)
    return proc, desktop


def prop(name, value):
    from com.sun.star.beans import PropertyValue
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


def run_operation(desktop, source, before, after, operation):
    import uno
    kind, sheet, row, count = operation
    doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(source), '_blank', 0, (prop('Hidden', True),))
    try:
        doc.enableAutomaticCalculation(False)
        xlsx = (prop('FilterName', 'Calc MS Excel 2007 XML'),)
        doc.storeToURL(uno.systemPathToFileUrl(before), xlsx)
        rows = doc.Sheets.getByName(sheet).Rows
        if kind == 'delete':
            rows.removeByIndex(row - 1, count)
        else:
            rows.insertByIndex(row - 1, count)
        doc.storeToURL(uno.systemPathToFileUrl(after), xlsx)
    finally:
        doc.close(True)


# ---- reading what LibreOffice wrote -----------------------------------------------------------

def q(tag):
    return '{%s}%s' % (NS, tag)


def read_saved(path):
    """Everything the cases look at, keyed so that before and after pair up."""
    z = zipfile.ZipFile(path)
    wb = ET.fromstring(z.read('xl/workbook.xml'))
    wbrels = ET.fromstring(z.read('xl/_rels/workbook.xml.rels'))
    targets = {r.get('Id'): r.get('Target') for r in wbrels}
    sheet_names = []
    found = {}
    for sheet in wb.find(q('sheets')):
        name = sheet.get('name')
        sheet_names.append(name)
        part = 'xl/' + targets[sheet.get('{%s}id' % R_NS)]
        x = ET.fromstring(z.read(part))
        for row in x.find(q('sheetData')):
            case, formula = None, None
            for c in row:
                ref = c.get('r')
                if ref.startswith('E') and ref[1:].isdigit():
                    t = c.find(q('is'))
                    v = c.find(q('v'))
                    if t is not None:
                        case = ''.join(t.itertext())
                    elif c.get('t') == 's' and v is not None:
                        case = shared_string(z, int(v.text))
                if ref.startswith('F') and ref[1:].isdigit() and c.find(q('f')) is not None:
                    formula = c.find(q('f')).text
            if case and case.startswith('case') and formula is not None:
                found[('formula', name, int(case[4:]))] = formula
        dim = x.find(q('dimension'))
        if dim is not None:
            found[('dimension', name, 0)] = dim.get('ref')
        af = x.find(q('autoFilter'))
        if af is not None:
            found[('autofilter', name, 0)] = af.get('ref')
        mc = x.find(q('mergeCells'))
        for m in (mc if mc is not None else []):
            found[('merge', name, first_column(m.get('ref')))] = m.get('ref')
        for cf in x.findall(q('conditionalFormatting')):
            sqref = cf.get('sqref')
            formula = cf.find(q('cfRule')).find(q('formula')).text
            found[('cf', name, first_column(sqref))] = (sqref, formula)
        dvs = x.find(q('dataValidations'))
        for dv in (dvs if dvs is not None else []):
            found[('dv', name, int(dv.get('promptTitle')[2:]))] = (dv.get('sqref'), dv.find(q('formula1')).text)
        hl = x.find(q('hyperlinks'))
        for h in (hl if hl is not None else []):
            found[('hyperlink', name, first_column(h.get('ref')))] = h.get('ref')
        rels_part = part.replace('worksheets/', 'worksheets/_rels/') + '.rels'
        if rels_part in z.namelist():
            for r in ET.fromstring(z.read(rels_part)):
                if r.get('Type').endswith('/table'):
                    t = ET.fromstring(z.read(os.path.normpath(os.path.join(os.path.dirname(part), r.get('Target')))))
                    found[('table', name, t.get('name'))] = t.get('ref')
    names = wb.find(q('definedNames'))
    for n in (names if names is not None else []):
        local = n.get('localSheetId')
        owner = sheet_names[int(local)] if local is not None else ''
        found[('name', owner, n.get('name'))] = n.text
    return found


_strings = {}


def shared_string(z, index):
    if z not in _strings:
        sst = ET.fromstring(z.read('xl/sharedStrings.xml'))
        _strings[z] = [''.join(si.itertext()) for si in sst]
    return _strings[z][index]


# ---- the table -------------------------------------------------------------------------------

def main():
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), 'row_shift_cases.tsv')
    work = tempfile.mkdtemp(prefix='velmora-rows-')
    lines = []
    try:
        source = os.path.join(work, 'cases.xlsx')
        build(source)
        for n, operation in enumerate(OPERATIONS):
            before_path = os.path.join(work, 'before%d.xlsx' % n)
            after_path = os.path.join(work, 'after%d.xlsx' % n)
            # LibreOffice 7.4 crashes now and then inside an insert that pushes references off
            # the sheet (not always: the same file goes through on another try), so each try
            # gets a new office with a new profile.
            for attempt in range(8):
                proc, desktop = start_office(os.path.join(work, 'profile%d-%d' % (n, attempt)))
                try:
                    run_operation(desktop, source, before_path, after_path, operation)
                    break
                except Exception as e:
                    print('%s %s %d %d: %s, trying again' % (operation + (e,)), file=sys.stderr)
                finally:
                    try:
                        desktop.terminate()
                    except Exception:
                        pass
                    proc.wait(60)
            else:
                raise RuntimeError('LibreOffice failed on every try')
            before, after = read_saved(before_path), read_saved(after_path)
            op_text = '%s %s %d %d' % operation
            for key in sorted(before, key=lambda k: (k[0], k[1], str(k[2]))):
                kind, owner, _ = key
                b = before[key]
                a = after.get(key)
                if kind in ('cf', 'dv'):
                    a_range, a_text = a if a else ('', '')
                    lines.append((kind, owner, op_text, b[0], a_range, b[1], a_text))
                else:
                    lines.append((kind, owner, op_text, '', '', b, a if a is not None else ''))
            missing = set(after) - set(before)
            if missing:
                raise RuntimeError('%s: found after only: %s' % (op_text, sorted(missing)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    with open(out_path, 'w', encoding='utf-8') as f:
        f.write('# Made by make_row_shift_cases.py from what LibreOffice saves before and after each operation.\n')
        f.write('# kind\tsheet\toperation\trange before\trange after\tbefore\tafter (empty: gone)\n')
        for line in lines:
            for field in line:
                if '\t' in field or '\n' in field:
                    raise RuntimeError('a case holds a tab or a line break: %r' % (line,))
            f.write('\t'.join(line) + '\n')


if __name__ == '__main__':
    main()
