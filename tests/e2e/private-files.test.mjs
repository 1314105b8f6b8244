// No server hands out the files the program keeps beside itself. Each kind
// of file is planted with a marker next to the executable, then asked for by
// every address a curious client might try: beside the program's own
// address, through its folder's name, with dot segments, encoded slashes,
// case changes and the suffixes that trip up file lookups. No answer may
// carry a marker, and no directory may be listed.
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { serverKinds, useServer } from './harness/server.mjs';
import { get } from './harness/http.mjs';

const MARKER = 'PRIVATE-MARKER';

// Everything the program writes or keeps: settings and their lock and
// replacement files, data files with backup and compaction file, the held
// entries of a moderated book and the journal of an approval, event logs
// and a log's previous file, the three lists and the block list's index, the
// post ledger's folder of form, sender and lock files, the ledger of used
// decision links with its lock file, and a mail body file.
const PRIVATE_FILES = [
  'Vellumo.ini',
  'Vellumo.ini.lock',
  'Vellumo.ini.Ab12Cd',
  'Vellumo.dat',
  'Family.dat',
  'Family.bak',
  'Family.pending',
  'Family.pending.moving',
  'Vellumo.$$$',
  'Vellumo.csv',
  'Family.csv',
  'Family.csv.1',
  'Vellumo-ipblock.txt',
  'Vellumo-keywords.txt',
  'Vellumo-holdwords.txt',
  'Vellumo-posts/n012',
  'Vellumo-posts/s8F0',
  'Vellumo-posts/l8F',
  'Vellumo-ipblock.txt.index',
  'Vellumo-ipblock.txt.index.lock',
  'Vellumo-links.txt',
  'Vellumo-links.txt.lock',
  'Vellumo-20110601-140309-123456.tmp',
];

function percentEncoded(name) {
  return [...name].map((c) => `%${c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0')}`).join('');
}

// "program" is the name of the executable's folder in the test's working
// folder, beside the document root "htdocs".
function addressesOf(name) {
  return [
    `/${name}`,
    `/cgi-bin/${name}`,
    `/cgi-bin/Vellumo/${name}`,
    `/cgi-bin/Vellumo/../${name}`,
    `/cgi-bin/./${name}`,
    `/cgi-bin//${name}`,
    `/cgi-bin/${percentEncoded(name)}`,
    `/cgi-bin/${name.toLowerCase()}`,
    `/cgi-bin/${name.toUpperCase()}`,
    `/cgi-bin/${name}.`,
    `/cgi-bin/${name}%20`,
    `/cgi-bin/${name}%00`,
    `/cgi-bin/${name}::$DATA`,
    `/cgi-bin/${name}~`,
    `/cgi-bin/${name}?download`,
    `/cgi-bin/Vellumo%2f${name}`,
    `/cgi-bin/Vellumo%2F..%2F${name}`,
    `/program/${name}`,
    `/cgi-bin/program/${name}`,
    `/../program/${name}`,
    `/%2e%2e/program/${name}`,
    `/htdocs/../program/${name}`,
    `/css/${name}`,
    `/css/../cgi-bin/${name}`,
    `/css/..%2f..%2fprogram%2f${name}`,
    `/vellumo-shared/${name}`,
    `/vellumo-shared/../program/${name}`,
    `/vellumo-shared/..%2f..%2fprogram%2f${name}`,
  ];
}

const DIRECTORIES = ['/', '/cgi-bin/', '/cgi-bin/Vellumo/', '/cgi-bin/Vellumo-posts/', '/program/', '/css/', '/vellumo-shared/', '/../program/'];

// Runs the requests a few at a time: enough to keep the server busy, few
// enough that every answer is about the address asked for.
async function getAll(server, addresses, width = 8) {
  const answers = [];
  let next = 0;
  const worker = async () => {
    while (next < addresses.length) {
      const address = addresses[next++];
      answers.push({ address, ...(await get(server.url(address))) });
    }
  };
  await Promise.all(Array.from({ length: width }, worker));
  return answers;
}

for (const kind of serverKinds()) {
  describe(`private files under ${kind}`, () => {
    const server = useServer(kind);

    before(async () => {
      // A first request makes the settings file; the marker goes into a
      // section the program never shows.
      await get(server.url('/cgi-bin/Vellumo'));
      const settings = server.readProgramFile('Vellumo.ini').toString('latin1');
      server.writeProgramFile('Vellumo.ini', `${settings}[PrivateMarker]\r\nNote=${MARKER}-ini\r\n`);
      fs.mkdirSync(server.programFile('Vellumo-posts'), { recursive: true });
      PRIVATE_FILES.slice(1).forEach((name, i) => server.writeProgramFile(name, `${MARKER}-${i}\r\n`));
    });

    test('no address returns the content of a file beside the program', async () => {
      const answers = await getAll(server, PRIVATE_FILES.flatMap(addressesOf));
      const leaks = answers.filter((a) => a.text.includes(MARKER)).map((a) => `${a.status} ${a.address}`);
      assert.deepEqual(leaks, []);
      // The program itself still answers at its one address.
      const page = await get(server.url('/cgi-bin/Vellumo'));
      assert.equal(page.status, 200);
      assert.match(page.text, /<title>Vellumo/);
    });

    test('no directory is listed', async () => {
      const answers = await getAll(server, DIRECTORIES);
      const listings = answers.filter((a) => /Family\.bak|ipblock|n012/.test(a.text)).map((a) => `${a.status} ${a.address}`);
      assert.deepEqual(listings, []);
    });
  });
}
