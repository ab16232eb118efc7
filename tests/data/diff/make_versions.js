// The versions of versions.json (make_versions.py) as exceljs and SheetJS write them:
// node make_versions.js (with exceljs and xlsx installed from the npm registry).
const path = require('path');
const versions = require('./versions.json');
const captions = require('../workbook/writers/common.json').captions;
const XLSX = require('xlsx');
const ExcelJS = require('exceljs');
const date = s => new Date(s + (s.length === 10 ? 'T00:00:00Z' : 'Z'));

function sheetjs(v, out) {
  const rows = [captions];
  v.rows.forEach(row => rows.push(row.slice(0, 20).concat([date(row[20]), null, row[21]])));
  const ws = XLSX.utils.aoa_to_sheet(rows);
  v.rows.forEach((row, i) => { ws['V' + (i + 2)] = {t: 'n', f: `G${i+2}+H${i+2}`, v: row[6] + row[7]}; });
  ws['!ref'] = 'A1:W' + (v.rows.length + 1);
  const wb = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(wb, ws, 'Items');
  XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet(v.images), 'Images');
  XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet([['Notes']]), 'Notes');
  XLSX.writeFile(wb, out, {compression: true});
}

async function exceljs(v, out) {
  const wb = new ExcelJS.Workbook();
  const items = wb.addWorksheet('Items'), images = wb.addWorksheet('Images'); wb.addWorksheet('Notes');
  items.addRow(captions).font = {bold: true};
  v.rows.forEach((row, i) => {
    const added = items.addRow(row.slice(0, 20).concat([date(row[20]),
        {formula: `G${i+2}+H${i+2}`, result: row[6] + row[7]}, row[21]]));
    added.getCell(21).numFmt = 'yyyy-mm-dd';
  });
  v.images.forEach(r => images.addRow(r));
  await wb.xlsx.writeFile(out);
}

(async () => {
  for (const [name, v] of Object.entries(versions)) {
    sheetjs(v, path.join(__dirname, 'sheetjs', name + '.xlsx'));
    await exceljs(v, path.join(__dirname, 'exceljs', name + '.xlsx'));
  }
})();
