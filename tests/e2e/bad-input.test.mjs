// Requests no browser sends, through every server: bursts of 200 at once
// (views, then views and posts together), a query string of 1 MiB, a post of
// 50 MiB to the guestbook, a post cut off by a client that hangs up, and a
// message of nearly 1 MiB. The server or the program answers each that can
// be answered, the server keeps serving, no program is left hanging, and the
// files beside the program stay whole.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { serverKinds, useServer } from './harness/server.mjs';
import { createBook, get, postEntry, postForm, rawExchange } from './harness/http.mjs';

const MiB = 1024 * 1024;

function postHead(length) {
  return 'POST /cgi-bin/Vellumo?book=Vellumo HTTP/1.1\r\nHost: 127.0.0.1\r\n' +
    `Content-Type: multipart/form-data; boundary=b0undary\r\nContent-Length: ${length}\r\n` +
    'Connection: close\r\n\r\n';
}

async function assertStillServing(server) {
  const answer = await get(server.url('/cgi-bin/Vellumo?help'));
  assert.equal(answer.status, 200);
  assert.match(answer.text, /CGI-mode/);
}

async function assertNoProgramLeft(server) {
  const deadline = Date.now() + 10000;
  while (server.runningPrograms().length > 0 && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.deepEqual(server.runningPrograms(), [], 'a run of the program is still waiting');
}

for (const kind of serverKinds()) {
  describe(`bad input under ${kind}`, { timeout: 120000 }, () => {
    const server = useServer(kind);

    // First, on a fresh folder: every one of the 200 runs finds no settings
    // file and sets out to make it at the same moment.
    test('200 requests at once are all answered by the program', async () => {
      const books = ['Vellumo', 'Family', 'Travel', 'Club'];
      const answers = await Promise.all(Array.from({ length: 200 }, (_, i) =>
        get(server.url(`/cgi-bin/Vellumo?book=${books[i % books.length]}`))));
      const wrong = answers.map((a, i) => ({ i, status: a.status, page: /<title>Vellumo/.test(a.text) }))
        .filter((a) => a.status !== 200 || !a.page);
      assert.deepEqual(wrong, []);
      await assertNoProgramLeft(server);
      assert.deepEqual(server.checkFilesWhole(), []);
      assert.ok(server.hasProgramFile('Vellumo.ini'));
    });

    // Views count and read under the data file's shared lock, and posts
    // append under it too. Together they must take every post, leave every
    // record whole and each post stored once, and the settings as the
    // books' creation wrote them (posts write no settings).
    test('200 views and posts at once leave the books and the settings whole', async () => {
      const books = ['Vellumo', 'Family'];
      for (const book of books) assert.equal((await createBook(server, book)).status, 200);
      // Each post is sent the moment its page is had, twenty from each
      // address: neither the fill-in time nor the rate limit may stand in
      // the way here.
      server.writeSetting('Config', 'MinFillSeconds', '0');
      server.writeSetting('Config', 'PostLimit', '0');
      const message = (i) => `Message ${i}: ${'words of a visitor '.repeat(20 + (i % 7))}`;
      const answers = await Promise.all(Array.from({ length: 200 }, (_, i) => {
        const url = server.url(`/cgi-bin/Vellumo?book=${books[i % 2]}`);
        if (i % 4 >= 2) return get(url);
        return postEntry(url, { name: `Guest ${i}`, message: message(i) }, { from: `127.0.0.${2 + (i % 5)}` });
      }));
      const wrong = answers.map((a, i) => ({ i, status: a.status, page: /<title>Vellumo/.test(a.text) }))
        .filter((a) => a.status !== 200 || !a.page);
      assert.deepEqual(wrong, []);
      await assertNoProgramLeft(server);
      assert.deepEqual(server.checkFilesWhole(), []);

      // No answer sends a visitor away: every post is taken.
      const refused = answers.map((a, i) => ({ i, refused: /temporarily offline|busy/.test(a.text) }))
        .filter(({ refused }) => refused);
      assert.deepEqual(refused, []);
      const taken = answers.map((_, i) => i).filter((i) => i % 4 < 2);
      for (const [b, book] of books.entries()) {
        const stored = server.readRecords(book).slice(1);
        assert.deepEqual(stored.map((r) => r.name).sort(),
          taken.filter((i) => i % 2 === b).map((i) => `Guest ${i}`).sort(), book);
        for (const record of stored) {
          const i = Number(record.name.slice('Guest '.length));
          assert.equal(record.message, message(i), `${book} record ${record.number}`);
          assert.equal(record.ip, `127.0.0.${2 + (i % 5)}`);
        }
        assert.equal((await get(server.url(`/cgi-bin/Vellumo?book=${book}`))).status, 200);
        const settings = server.readSettings();
        assert.equal(settings.get(book, 'RecordCount'), '1', book);
        assert.equal(settings.get(book, 'Locked'), 'False', book);
      }
      assert.deepEqual(server.checkFilesWhole(), []);
    });

    test('a query string of 1 MiB is refused by the server and changes nothing', async () => {
      const before = server.snapshotFiles();
      const query = `book=Vellumo&${'a'.repeat(MiB)}`;
      const answer = await rawExchange(server.port, {
        head: `GET /cgi-bin/Vellumo?${query} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`,
      });
      assert.ok([400, 414, 431].includes(answer.status), `answered ${answer.status} (${answer.error})`);
      await assertStillServing(server);
      assert.deepEqual(server.snapshotFiles(), before);
    });

    // The server may go on reading the refused body to close the connection
    // cleanly; what matters is that it refuses the body as too large.
    test('a post of 50 MiB to the guestbook is refused as too large', async () => {
      const book = server.readProgramFile('Vellumo.dat');
      const answer = await rawExchange(server.port, { head: postHead(50 * MiB), bodyBytes: 50 * MiB });
      assert.equal(answer.status, 413, `answered ${answer.status} (${answer.error})`);
      await assertStillServing(server);
      await assertNoProgramLeft(server);
      assert.deepEqual(server.readProgramFile('Vellumo.dat'), book);
      assert.deepEqual(server.checkFilesWhole(), []);
    });

    // Some servers hold the body back until it is whole and never start the
    // program; others start it and it reads to the end of what came.
    test('a post whose client sends half its body and hangs up adds nothing', async () => {
      const book = server.readProgramFile('Vellumo.dat');
      const length = 100000;
      const answer = await rawExchange(server.port, { head: postHead(length), bodyBytes: length / 2, hangUp: true });
      assert.equal(answer.sent, length / 2);
      await assertNoProgramLeft(server);
      await assertStillServing(server);
      assert.deepEqual(server.readProgramFile('Vellumo.dat'), book);
      assert.deepEqual(server.checkFilesWhole(), []);
    });

    // The program answers a post to an offline book without reading its
    // body; the gateway must still hand over the whole body and pass the
    // page on (fcgiwrap answered "An error occurred while reading the
    // request" when the program ended first).
    test('a post of 200 KiB to an offline book gets the offline page', async () => {
      server.writeSetting('Vellumo', 'Locked', 'True');
      try {
        const answers = await Promise.all(Array.from({ length: 4 }, () => postForm(server.url('/cgi-bin/Vellumo?book=Vellumo'),
          { name: 'Late', message: 'x'.repeat(200 * 1024) }, { from: '127.0.0.2' })));
        for (const answer of answers) {
          assert.equal(answer.status, 503);
          assert.match(answer.text, /The guestbook is temporarily offline/);
        }
      } finally {
        server.writeSetting('Vellumo', 'Locked', 'False');
      }
      await assertNoProgramLeft(server);
    });

    test('a message of nearly 1 MiB is stored cut to the width of its field', async () => {
      const before = server.readRecords('Vellumo').length;
      const answer = await postEntry(server.url('/cgi-bin/Vellumo?book=Vellumo'),
        { name: 'Long Winded', message: 'Lorem ipsum '.repeat(80000) }, { from: '127.0.0.9' });
      assert.equal(answer.status, 200);
      const records = server.readRecords('Vellumo');
      assert.equal(records.length, before + 1);
      assert.equal(records.at(-1).name, 'Long Winded');
      assert.equal(records.at(-1).message, 'Lorem ipsum '.repeat(80000).slice(0, 4096));
    });
  });
}
