// Readers for the files the program keeps beside itself, so that tests can
// check what a request left behind: the settings file, a book's data file
// and its event log. They read only what a test needs and say plainly when a
// file is not in the shape the program writes.
import fs from 'node:fs';
import path from 'node:path';

export const RECORD_SIZE = 4235;

// The fields of one entry record, in file order, with their widths.
const RECORD_FIELDS = [
  ['date', 10], ['time', 8], ['ip', 15], ['name', 30], ['email', 30],
  ['message', 4096], ['geo_code', 2], ['geo_name', 44],
];

// Sections and keys compare without regard to case, as the program reads them.
export function parseSettings(text) {
  const sections = new Map();
  let current = null;
  for (const line of text.split('\n').map((l) => l.replace(/\r$/, ''))) {
    const header = /^\s*\[([^\]]*)\]/.exec(line);
    if (header) {
      const key = header[1].trim().toLowerCase();
      if (!sections.has(key)) sections.set(key, { name: header[1].trim(), values: new Map() });
      current = sections.get(key);
      continue;
    }
    const eq = line.indexOf('=');
    if (!current || eq < 0 || /^\s*;/.test(line)) continue;
    const key = line.slice(0, eq).trim();
    current.values.set(key.toLowerCase(), { key, value: line.slice(eq + 1).trim() });
  }
  return {
    sectionNames: () => [...sections.values()].map((s) => s.name),
    has: (section, key) => Boolean(sections.get(section.toLowerCase())?.values.has(key.toLowerCase())),
    get: (section, key) => sections.get(section.toLowerCase())?.values.get(key.toLowerCase())?.value,
  };
}

// The settings text with one key set, as a hand edit would: the key's line
// in its section is replaced, or added at the section's end, or the section
// is added at the end of the file. Line ends stay "\r\n", as the program
// writes them.
export function withSetting(text, section, key, value) {
  const lines = text.split('\r\n');
  if (lines.at(-1) === '') lines.pop();
  const line = `${key}=${value}`;
  const header = lines.findIndex((l) => /^\s*\[([^\]]*)\]/.exec(l)?.[1].trim().toLowerCase() === section.toLowerCase());
  if (header < 0) {
    if (lines.length > 0 && lines.at(-1) !== '') lines.push('');
    lines.push(`[${section}]`, line);
    return `${lines.join('\r\n')}\r\n`;
  }
  let end = header + 1;
  while (end < lines.length && !/^\s*\[/.test(lines[end])) end++;
  const existing = lines.slice(header + 1, end)
    .findIndex((l) => l.slice(0, Math.max(0, l.indexOf('='))).trim().toLowerCase() === key.toLowerCase());
  if (existing >= 0) lines[header + 1 + existing] = line;
  else {
    let at = end;
    while (at > header + 1 && lines[at - 1].trim() === '') at--;
    lines.splice(at, 0, line);
  }
  return `${lines.join('\r\n')}\r\n`;
}

// One object per record, numbered from 1 (the oldest), with each field cut at
// its first NUL byte; `empty` marks a deleted record.
export function parseRecords(bytes) {
  if (bytes.length % RECORD_SIZE !== 0) {
    throw new Error(`data file of ${bytes.length} bytes is not a whole number of ${RECORD_SIZE}-byte records`);
  }
  const records = [];
  for (let offset = 0; offset < bytes.length; offset += RECORD_SIZE) {
    const record = { number: records.length + 1, empty: bytes[offset] === 0 };
    let at = offset;
    for (const [name, width] of RECORD_FIELDS) {
      const field = bytes.subarray(at, at + width);
      const end = field.indexOf(0);
      record[name] = field.subarray(0, end < 0 ? width : end).toString('latin1');
      at += width;
    }
    records.push(record);
  }
  return records;
}

// Each line of the event log as its list of values: date, time, client
// address, event, detail and, for a new entry, the country code.
export function parseLog(text) {
  return text.split('\r\n').filter((line) => line !== '').map(parseCsvLine);
}

function parseCsvLine(line) {
  const values = [];
  const pattern = /"((?:[^"]|"")*)"(?:,|$)/y;
  while (pattern.lastIndex < line.length) {
    const match = pattern.exec(line);
    if (!match) throw new Error(`not a line of quoted values: ${JSON.stringify(line)}`);
    values.push(match[1].replaceAll('""', '"'));
  }
  return values;
}

// What would show that a request broke a file while writing it: a settings
// file with a cut or stray line, a data file that is not whole records, a
// log with a cut line. Returns the problems found (none: all files whole).
export function checkProgramFilesWhole(dir) {
  const problems = [];
  for (const name of fs.readdirSync(dir)) {
    const file = path.join(dir, name);
    if (name.toLowerCase() === 'vellumo.ini') problems.push(...settingsProblems(name, fs.readFileSync(file, 'latin1')));
    else if (name.endsWith('.dat')) {
      const size = fs.statSync(file).size;
      if (size % RECORD_SIZE !== 0) problems.push(`${name}: ${size} bytes is not a whole number of records`);
    } else if (name.endsWith('.csv')) problems.push(...logProblems(name, fs.readFileSync(file, 'latin1')));
  }
  return problems;
}

function settingsProblems(name, text) {
  const problems = [];
  if (text.length > 0 && !text.endsWith('\n')) problems.push(`${name}: the last line is cut`);
  if (!/^\[Config\]/im.test(text)) problems.push(`${name}: no [Config] section`);
  text.split('\n').map((l) => l.replace(/\r$/, '')).forEach((line, i) => {
    if (!/^\s*$|^\s*;|^\s*\[[^\]]*\]\s*$|^[^=[]+=/.test(line)) problems.push(`${name}:${i + 1}: stray line ${JSON.stringify(line)}`);
  });
  return problems;
}

function logProblems(name, text) {
  const problems = [];
  if (text.length > 0 && !text.endsWith('\r\n')) problems.push(`${name}: the last line is cut`);
  text.split('\r\n').filter((l) => l !== '').forEach((line, i) => {
    if (!/^"(?:[^"]|"")*"(?:,"(?:[^"]|"")*")*$/.test(line)) problems.push(`${name}:${i + 1}: broken line ${JSON.stringify(line)}`);
  });
  return problems;
}

// The bytes of every file beside the program and in its folders (the post
// ledger's), to compare before and after a request that must change nothing.
export function snapshotProgramFiles(dir, prefix = '') {
  const snapshot = {};
  for (const entry of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
    if (!prefix && entry.name === 'Vellumo') continue;
    const file = path.join(dir, entry.name);
    if (entry.isDirectory()) Object.assign(snapshot, snapshotProgramFiles(file, `${prefix}${entry.name}/`));
    else snapshot[prefix + entry.name] = fs.readFileSync(file).toString('base64');
  }
  return snapshot;
}
