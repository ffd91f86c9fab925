// Reads an ADIF file with tcadif, which checks every field against the ADIF data types
// (dates, times, enumerations, grid squares), and prints one line per record.
// Usage: node check.js FILE  (exit 1 when the reader refuses the file)
'use strict';
const fs = require('fs');
const { ADIF } = require('tcadif');

let adif;
try {
  adif = ADIF.parse(fs.readFileSync(process.argv[2]).toString());
} catch (error) {
  console.log(`refused: ${error.message}`);
  process.exit(1);
}
for (const qso of adif.toObject().qsos) {
  console.log(Object.keys(qso).sort().map((name) => `${name}=${qso[name]}`).join(' '));
}
