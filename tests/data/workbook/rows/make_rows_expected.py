#!/usr/bin/python3
"""Records what LibreOffice makes of row deletes and inserts on the row-operation fixtures: for
each workbook here and each operation, the workbook as LibreOffice saves it after its own row
removal or insertion (expected/WRITER.OPERATION.xlsx), and checks that LibreOffice's undo of it
gives back what it saved before. The tests compare what the built-in engine makes of the same
operation with these files; they never run the office.

    /usr/bin/python3 make_rows_expected.py        (python3-uno and libreoffice-calc-nogui)
"""
import os, re, shutil, sys, tempfile, zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'row_shift'))
import make_row_shift_cases as office  # noqa: E402  (the office started and a property made)

WRITERS = ['xlsxwriter', 'openpyxl', 'libreoffice', 'exceljs', 'sheetjs']
# (delete|insert, first row, count), on the sheet Items.
OPERATIONS = [('delete', 6, 1), ('delete', 9, 1), ('delete', 3, 2), ('insert', 5, 1)]


def name(operation):
    return '%s-%d-%d' % operation


def sheet_xml(path):
    # After its undo LibreOffice measures the heights that are not a row's own anew (15 or
    # 14.9) and writes formatted empty cells it did not write before: neither is a change.
    auto = re.compile(r'(<row [^>]*?) ht="[^"]*"([^>]*customHeight="false")')
    empty = re.compile(r'<c r="[A-Z]+[0-9]+" s="[0-9]+"/>')
    with zipfile.ZipFile(path) as z:
        return {n: empty.sub('', auto.sub(r'\1\2', z.read(n).decode())) for n in z.namelist()
                if n.startswith('xl/worksheets/sheet')}


def main():
    import uno
    out = os.path.join(HERE, 'expected')
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix='velmora-rows-expected-')
    proc, desktop = office.start_office(os.path.join(work, 'profile'))
    xlsx = (office.prop('FilterName', 'Calc MS Excel 2007 XML'),)
    try:
        for writer in WRITERS:
            for operation in OPERATIONS:
                kind, row, count = operation
                source = os.path.join(HERE, writer + '.xlsx')
                doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(source), '_blank', 0,
                                                   (office.prop('Hidden', True),))
                try:
                    before = os.path.join(work, 'before.xlsx')
                    doc.storeToURL(uno.systemPathToFileUrl(before), xlsx)
                    rows = doc.Sheets.getByName('Items').Rows
                    if kind == 'delete':
                        rows.removeByIndex(row - 1, count)
                    else:
                        rows.insertByIndex(row - 1, count)
                    target = os.path.join(out, '%s.%s.xlsx' % (writer, name(operation)))
                    doc.storeToURL(uno.systemPathToFileUrl(target), xlsx)
                    doc.UndoManager.undo()
                    undone = os.path.join(work, 'undone.xlsx')
                    doc.storeToURL(uno.systemPathToFileUrl(undone), xlsx)
                    was, back = sheet_xml(before), sheet_xml(undone)
                    for part in sorted(was):
                        a, b = was[part].split('><'), back.get(part, '').split('><')
                        diff = [(x, y) for x, y in zip(a, b) if x != y]
                        if diff or len(a) != len(b):
                            print('%s %s: LibreOffice\'s undo changes %s: %s' %
                                  (writer, name(operation), part, diff[:2]), file=sys.stderr)
                finally:
                    doc.close(True)
    finally:
        try:
            desktop.terminate()
        except Exception:
            pass
        proc.wait(60)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
