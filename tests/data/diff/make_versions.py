# Writes the versions of one small item workbook that the merge tests take (base, ours, theirs,
# the merge of the two, a THEIRS in conflict with OURS, an OURS sorted by No descending and the
# merge into it) as versions.json, then each version as openpyxl and XlsxWriter write it.
# node make_versions.js writes them with exceljs and SheetJS; LibreOffice's copies are the
# XlsxWriter files converted by soffice (see README.md).
import copy, datetime, json, os, sys

here = os.path.dirname(os.path.abspath(__file__))
# The folders of the files written here are named after the writers; the modules come first.
sys.path = [p for p in sys.path if os.path.abspath(p or '.') != here]
import openpyxl, xlsxwriter
common = json.load(open(os.path.join(here, '..', 'workbook', 'writers', 'common.json')))
CAPTIONS = common['captions']
col = {name: i for i, name in enumerate(CAPTIONS[:20])}

def item_row(values):
    return list(values)

base = {'rows': [list(r) for r in common['rows']], 'images': [list(r) for r in common['images']]}

def find(rows, no):
    return next(r for r in rows if r[0] == no)

NEW_PANTS = [4001, "가죽 바지", "Leather pants", "PANTS", "PANTS", 6, 0, 4, 0, 0, 5, 0, 3, 0, 0,
             "NEAR", "LAND", 0, 0, "NONE", "2024-02-01", False]
NEW_GLOVES = [5001, "가죽 장갑", "Leather gloves", "HAND", "GLOVE", 7, 1, 2, 0, 0, 0, 0.5, 1, 0,
              0, "NEAR", "LAND", 0, 0, "NONE", "2024-03-01", True]

def ours_edits(v):
    find(v['rows'], 1001)[col['Atk']] = 14
    find(v['rows'], 2001)[col['NameE']] = "Leather hood"
    v['rows'].append(list(NEW_PANTS))
    v['images'][2][3] = 128          # sword.png Width

def theirs_edits(v):
    find(v['rows'], 1001)[col['NameK']] = "녹슨 단검"
    find(v['rows'], 3001)[col['Mana']] = 7
    find(v['rows'], 1002)[col['No']] = 1102   # renumbered
    v['rows'].remove(find(v['rows'], 9001))
    v['rows'].append(list(NEW_GLOVES))
    v['images'][3][2] = 2            # cap.tga Frames

def theirs_conflict_edits(v):
    find(v['rows'], 1001)[col['Atk']] = 15                 # OURS made it 14
    v['rows'].remove(find(v['rows'], 2001))                # OURS changed its NameE
    v['rows'].append([4001, "비단 바지"] + list(NEW_PANTS[2:]))   # OURS added another 4001

def version(*edits, sort=False):
    v = copy.deepcopy(base)
    for e in edits:
        e(v)
    if sort:
        v['rows'].sort(key=lambda r: -r[0])
    return v

versions = {
    'base': version(),
    'ours': version(ours_edits),
    'theirs': version(theirs_edits),
    'merged': version(ours_edits, theirs_edits),
    'theirs-conflict': version(theirs_conflict_edits),
    'ours-sorted': version(ours_edits, sort=True),
}
# The merge into the sorted OURS keeps its order; THEIRS' new item comes last, as Add puts it.
m = version(ours_edits, sort=True)
find(m['rows'], 1001)[col['NameK']] = "녹슨 단검"
find(m['rows'], 3001)[col['Mana']] = 7
find(m['rows'], 1002)[col['No']] = 1102
m['rows'].remove(find(m['rows'], 9001))
m['rows'].append(list(NEW_GLOVES))
m['images'][3][2] = 2
versions['merged-sorted'] = m
json.dump(versions, open(os.path.join(here, 'versions.json'), 'w'), ensure_ascii=False, indent=1)

def write_openpyxl(v, path):
    wb = openpyxl.Workbook(); items = wb.active; items.title = 'Items'
    images = wb.create_sheet('Images'); wb.create_sheet('Notes')
    items.append(CAPTIONS)
    for r, row in enumerate(v['rows'], start=2):
        items.append(list(row[:20]) + [datetime.datetime.fromisoformat(row[20]),
                                       '=G%d+H%d' % (r, r), row[21]])
        items.cell(r, 21).number_format = 'yyyy-mm-dd'
    for row in v['images']:
        images.append(row)
    wb.save(path)

def write_xlsxwriter(v, path):
    wb = xlsxwriter.Workbook(path)
    items = wb.add_worksheet('Items'); images = wb.add_worksheet('Images'); wb.add_worksheet('Notes')
    bold = wb.add_format({'bold': True}); datef = wb.add_format({'num_format': 'yyyy-mm-dd'})
    for c, t in enumerate(CAPTIONS):
        items.write_string(0, c, t, bold)
    for r, row in enumerate(v['rows'], start=1):
        for c, value in enumerate(row[:20]):
            if isinstance(value, bool): items.write_boolean(r, c, value)
            elif isinstance(value, (int, float)): items.write_number(r, c, value)
            else: items.write_string(r, c, value)
        items.write_datetime(r, 20, datetime.datetime.fromisoformat(row[20]), datef)
        items.write_formula(r, 21, '=G%d+H%d' % (r + 1, r + 1), None, row[6] + row[7])
        items.write_boolean(r, 22, row[21])
    for r, row in enumerate(v['images']):
        for c, value in enumerate(row):
            (images.write_string if isinstance(value, str) else images.write_number)(r, c, value)
    wb.close()

for name, v in versions.items():
    write_openpyxl(v, os.path.join(here, 'openpyxl', name + '.xlsx'))
    write_xlsxwriter(v, os.path.join(here, 'xlsxwriter', name + '.xlsx'))
