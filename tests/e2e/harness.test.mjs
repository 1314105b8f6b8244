// The harness's readers of the program's files, on small hand-made files:
// the walks will trust what they report.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  RECORD_SIZE, checkProgramFilesWhole, parseLog, parseRecords, parseSettings, withSetting,
} from './harness/program-files.mjs';

function record(fields) {
  const bytes = Buffer.alloc(RECORD_SIZE);
  const offsets = { date: 0, time: 10, ip: 18, name: 33, email: 63, message: 93, geo_code: 4189, geo_name: 4191 };
  for (const [name, value] of Object.entries(fields)) bytes.write(value, offsets[name], 'latin1');
  return bytes;
}

test('settings: sections and keys without regard to case, comments and stray lines passed over', () => {
  const settings = parseSettings('[Config]\r\nAdminFilter=127.0.0.1\r\n; Title=no\r\n[family]\r\nTitle = Our book \r\nLocked=True\r\n');
  assert.equal(settings.get('config', 'adminfilter'), '127.0.0.1');
  assert.equal(settings.get('Family', 'TITLE'), 'Our book');
  assert.equal(settings.has('Config', 'Title'), false);
  assert.deepEqual(settings.sectionNames(), ['Config', 'family']);
});

test('a setting written by hand: replaced in its section, added to it, or added with its section', () => {
  const text = '[Config]\r\nSecurePost=False\r\n\r\n[Family]\r\nsecurepost=False\r\n';
  assert.equal(withSetting(text, 'family', 'SecurePost', 'True'),
    '[Config]\r\nSecurePost=False\r\n\r\n[Family]\r\nSecurePost=True\r\n');
  assert.equal(withSetting(text, 'Config', 'SleepDelay', '0'),
    '[Config]\r\nSecurePost=False\r\nSleepDelay=0\r\n\r\n[Family]\r\nsecurepost=False\r\n');
  assert.equal(withSetting(text, 'Club', 'Locked', 'True'), `${text}\r\n[Club]\r\nLocked=True\r\n`);
  assert.equal(withSetting('', 'Config', 'Debug', 'True'), '[Config]\r\nDebug=True\r\n');
});

test('records: fields cut at NUL or at their width, empty records marked, odd sizes refused', () => {
  const full = record({ date: '01/06/2011', time: '14:03:09', ip: '127.0.0.1', name: 'N'.repeat(30), email: 'a@b.c', message: 'Hi', geo_code: '--' });
  const records = parseRecords(Buffer.concat([full, Buffer.alloc(RECORD_SIZE)]));
  assert.equal(records.length, 2);
  assert.deepEqual({ ...records[0] }, {
    number: 1, empty: false, date: '01/06/2011', time: '14:03:09', ip: '127.0.0.1',
    name: 'N'.repeat(30), email: 'a@b.c', message: 'Hi', geo_code: '--', geo_name: '',
  });
  assert.equal(records[1].empty, true);
  assert.throws(() => parseRecords(Buffer.alloc(RECORD_SIZE + 1)), /whole number/);
});

test('log: quoted values with doubled quotes, one list per line', () => {
  const log = '"2011/06/01","14:03:09","127.0.0.1","IP-Banned","say ""hi"""\r\n"2011/06/01","14:03:10","-","New-Entry","x","--"\r\n';
  assert.deepEqual(parseLog(log), [
    ['2011/06/01', '14:03:09', '127.0.0.1', 'IP-Banned', 'say "hi"'],
    ['2011/06/01', '14:03:10', '-', 'New-Entry', 'x', '--'],
  ]);
  assert.throws(() => parseLog('"a","b\r\n'), /quoted values/);
});

test('whole files pass; a cut settings file, a part record and a cut log line are named', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vellumo-harness-'));
  try {
    fs.writeFileSync(path.join(dir, 'Vellumo.ini'), '[Config]\r\nRawCGI=False\r\n');
    fs.writeFileSync(path.join(dir, 'Vellumo.dat'), Buffer.alloc(2 * RECORD_SIZE));
    fs.writeFileSync(path.join(dir, 'Vellumo.csv'), '"a","b"\r\n');
    assert.deepEqual(checkProgramFilesWhole(dir), []);

    fs.writeFileSync(path.join(dir, 'Vellumo.ini'), '[Config]\r\nRawCGI=Fal');
    fs.writeFileSync(path.join(dir, 'Family.dat'), Buffer.alloc(RECORD_SIZE + 7));
    fs.writeFileSync(path.join(dir, 'Family.csv'), '"a","b"\r\n"a","');
    const problems = checkProgramFilesWhole(dir).join('\n');
    assert.match(problems, /Vellumo\.ini: the last line is cut/);
    assert.match(problems, /Family\.dat: 4242 bytes/);
    assert.match(problems, /Family\.csv: the last line is cut/);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
