// The row-operation fixtures as exceljs and SheetJS write them, from rows.json (see
// make_rows_fixtures.py): node make_rows_fixtures.js exceljs|sheetjs OUT
const spec = require('./rows.json');
const [which, out] = process.argv.slice(2);

function split(ref) {
  const m = /^([A-Z]+)(\d+)$/.exec(ref);
  let c = 0;
  for (const ch of m[1]) c = c * 26 + ch.charCodeAt(0) - 64;
  return [Number(m[2]), c];
}
function letters(c) {
  let s = '';
  for (; c > 0; c = Math.floor((c - 1) / 26)) s = String.fromCharCode(65 + (c - 1) % 26) + s;
  return s;
}

if (which === 'sheetjs') {
  // SheetJS writes no styles, formats or validations: values, formulas, merges, comments, a
  // hyperlink, row properties, names and the autofilter.
  const XLSX = require('xlsx');
  const ws = {};
  const put = (ref, v) => { ws[ref] = typeof v === 'number' ? {t: 'n', v} : {t: 's', v}; };
  spec.captions.forEach((c, i) => put(letters(i + 1) + '1', c));
  spec.items.forEach((row, k) => {
    const r = k + 2;
    row.forEach((v, i) => {
      if (Array.isArray(v)) ws[letters(i + 1) + r] = {t: 'n', f: v[0].slice(1), v: v[1]};
      else put(letters(i + 1) + r, v);
    });
    ws['U' + r] = {t: 'n', f: `G${r}+H${r}`, v: row[6] + row[7]};
  });
  for (const [ref, v] of Object.entries({...spec.share, ...spec.memo})) put(ref, v);
  put(spec.merged[0].split(':')[0], spec.merged[1]);
  ws['!merges'] = [XLSX.utils.decode_range(spec.merged[0])];
  for (const [ref, text] of Object.entries(spec.comments)) ws[ref].c = [{a: 'designer', t: text}];
  ws[spec.link[0]].l = {Target: spec.link[1]};
  const [tref, , columns] = spec.table;
  put('Z1', columns[0]); put('AA1', columns[1]);
  for (let k = 0; k < 8; ++k) { put('Z' + (k + 2), k); put('AA' + (k + 2), 'v' + k); }
  const [aref, formula, values] = spec.array;
  const [ar] = split(aref.split(':')[0]);
  ws['Y' + ar] = {t: 'n', f: formula, F: aref, v: values[0]};
  ws['Y' + (ar + 1)] = {t: 'n', F: aref, v: values[1]};
  ws['!rows'] = [];
  ws['!rows'][spec.hidden - 1] = {hidden: true};
  ws['!rows'][spec.height[0] - 1] = {hpt: spec.height[1]};
  ws['!autofilter'] = {ref: spec.autofilter};
  ws['!ref'] = 'A1:AA11';
  const notes = {};
  spec.notes.forEach(([caption, f, v], k) => {
    notes['A' + (k + 1)] = {t: 's', v: caption};
    notes['B' + (k + 1)] = {t: typeof v === 'number' ? 'n' : 's', f: f.slice(1), v};
  });
  notes['!ref'] = 'A1:B' + spec.notes.length;
  const wb = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(wb, ws, 'Items');
  XLSX.utils.book_append_sheet(wb, notes, 'Notes');
  wb.Workbook = {Names: spec.names.map(([Name, Ref]) => ({Name, Ref}))
    .concat([{Name: '_xlnm.Print_Area', Sheet: 0, Ref: spec.print_area}])};
  XLSX.writeFile(wb, out, {compression: true});
} else {
  // exceljs: the formula right of the items as a shared formula.
  const ExcelJS = require('exceljs');
  const wb = new ExcelJS.Workbook();
  const ws = wb.addWorksheet('Items'), notes = wb.addWorksheet('Notes');
  ws.addRow(spec.captions).font = {bold: true};
  spec.items.forEach((row, k) => {
    const r = k + 2;
    const values = row.map(v => Array.isArray(v) ? {formula: v[0].slice(1), result: v[1]} : v);
    const added = ws.addRow(values);
    added.getCell(21).value = k === 0
      ? {formula: 'G2+H2', result: row[6] + row[7], shareType: 'shared', ref: 'U2:U9'}
      : {sharedFormula: 'U2', result: row[6] + row[7]};
  });
  const filled = ws.getRow(spec.fill);
  filled.fill = {type: 'pattern', pattern: 'solid', fgColor: {argb: 'FFFFFF00'}};
  ws.getRow(spec.hidden).hidden = true;
  ws.getRow(spec.height[0]).height = spec.height[1];
  for (const [ref, v] of Object.entries({...spec.share, ...spec.memo})) ws.getCell(ref).value = v;
  ws.getCell(spec.merged[0].split(':')[0]).value = spec.merged[1];
  ws.mergeCells(spec.merged[0]);
  for (const [ref, text] of Object.entries(spec.comments))
    ws.getCell(ref).note = {texts: [{text}], author: 'designer'};
  ws.getCell(spec.rich).value =
    {richText: [{text: '품목 '}, {font: {color: {argb: 'FFFF0000'}}, text: '셋'}]};
  const [tref, tname, columns] = spec.table;
  ws.addTable({name: tname, ref: tref.split(':')[0], headerRow: true,
               columns: columns.map(name => ({name})),
               rows: [...Array(8).keys()].map(k => [k, 'v' + k])});
  const [aref, formula, values] = spec.array;
  ws.getCell(aref.split(':')[0]).value =
    {formula, result: values[0], shareType: 'array', ref: aref};
  ws.addConditionalFormatting({ref: spec.cf[0], rules: [{type: 'expression', formulae: [spec.cf[1]],
                                                         style: {font: {color: {argb: 'FFFF0000'}}}}]});
  for (let r = 2; r <= 9; ++r)
    ws.getCell('D' + r).dataValidation = {type: 'list', allowBlank: true, formulae: [spec.dv[1]]};
  ws.getCell(spec.link[0]).value = {text: 'Item 1', hyperlink: spec.link[1]};
  ws.autoFilter = spec.autofilter;
  for (const [name, ref] of spec.names) wb.definedNames.add(ref, name);
  ws.pageSetup.printArea = 'A1:X9';
  ws.pageSetup.printTitlesRow = '1:1';
  spec.notes.forEach(([caption, f, v]) => notes.addRow([caption, {formula: f.slice(1), result: v}]));
  wb.xlsx.writeFile(out).then(() => {});
}
