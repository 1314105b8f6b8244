// Requests no browser sends, through every server: a burst of 200 at once, a
// query string of 1 MiB, a body of 50 MiB, and a body cut off by a client
// that hangs up. The server or the program answers each that can be
// answered, the server keeps serving, no program is left hanging, and the
// files beside the program stay whole.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { serverKinds, useServer } from './harness/server.mjs';
import { get, rawExchange } from './harness/http.mjs';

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
    test('a body of 50 MiB is refused as too large', async () => {
      const answer = await rawExchange(server.port, { head: postHead(50 * MiB), bodyBytes: 50 * MiB });
      assert.equal(answer.status, 413, `answered ${answer.status} (${answer.error})`);
      await assertStillServing(server);
      await assertNoProgramLeft(server);
      assert.deepEqual(server.checkFilesWhole(), []);
    });

    test('a client that sends half its body and hangs up leaves nothing behind', async () => {
      const length = 100000;
      const answer = await rawExchange(server.port, { head: postHead(length), bodyBytes: length / 2, hangUp: true });
      assert.equal(answer.sent, length / 2);
      await assertNoProgramLeft(server);
      await assertStillServing(server);
      assert.deepEqual(server.checkFilesWhole(), []);
    });
  });
}
